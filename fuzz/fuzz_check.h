// Checks of the properties a fuzz target asserts. A failed check prints what
// broke and aborts, which libFuzzer reports as a finding (keeping the input)
// and which fails the replay test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void checkFailed(const char* file, int line, const char* condition,
                                     std::string_view detail = {}) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  // Written whole: the detail may hold any byte of the input, NUL included.
  std::fputs("  ", stderr);
  std::fwrite(detail.data(), 1, detail.size(), stderr);
  std::fputs("\n", stderr);
  std::abort();
}

}  // namespace fuzz

// FUZZ_CHECK(condition) or FUZZ_CHECK(condition, detail): detail is anything
// convertible to std::string_view, evaluated only when the check fails.
#define FUZZ_CHECK(condition, ...)                                                                  \
  do {                                                                                              \
    if (!(condition)) ::fuzz::checkFailed(__FILE__, __LINE__, #condition __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)
