// The command line of the generic CAD adapter server.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace genericcad {

// How long the server stays once no client holds any of its objects.
inline constexpr int kDefaultLingerMs = 5000;

struct Options {
  enum class Mode { kServe, kRegister, kUnregister };
  Mode mode = Mode::kServe;
  int lingerMs = kDefaultLingerMs;
};

// Reads the arguments after the program name:
//   -RegServer | -UnregServer | [-Embedding] [-linger-ms N]
// A switch may start with '-' or '/'; the register switches and -Embedding ignore case,
// as activation and installers spell them. Nothing, with error set, for an unknown
// argument or a missing or malformed value.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

}  // namespace genericcad
