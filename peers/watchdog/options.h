// The command line of the watchdog server.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace watchdog {

// How long the server stays without any object held and any process registered.
inline constexpr int kDefaultLingerMs = 5000;
// The environment variable naming the record's file when -log does not.
inline constexpr const char* kLogVariable = "WATCHDOG_LOG";

struct Options {
  enum class Mode { kServe, kRegister, kUnregister };
  Mode mode = Mode::kServe;
  std::string logPath;  // empty: no record
  int lingerMs = kDefaultLingerMs;
};

// Reads the arguments after the program name:
//   -RegServer | -UnregServer | [-Embedding] [-log FILE] [-linger-ms N]
// A switch may start with '-' or '/'; the register switches and -Embedding ignore case,
// as activation and installers spell them. logVariable is the value of WATCHDOG_LOG
// (null or empty: unset); -log wins over it. Nothing, with error set, for an unknown
// argument or a missing or malformed value.
std::optional<Options> parseOptions(const std::vector<std::string>& args, const char* logVariable, std::string& error);

}  // namespace watchdog
