// xtop.exe's configuration: a file named by the environment variable
// XTOP_CONFIG (none: no workspace, no faults). Lines:
//   workspace NAME              an active workspace of that name
//   fault OPERATION ACTION      inject a fault into every call of OPERATION;
//                               ACTION is crash, hang, refuse or delay MS
// '#' starts a comment line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "peers/xtop/model.h"

namespace xtop {

inline constexpr const char* kConfigVariable = "XTOP_CONFIG";

struct Config {
  std::optional<std::string> workspace;
  std::vector<Fault> faults;
};

// Reads the configuration named by XTOP_CONFIG. False with `error` set when
// the file cannot be read or holds a line it does not understand.
bool loadConfig(Config& config, std::string& error);

// Parses a configuration text.
bool parseConfig(std::string_view text, Config& config, std::string& error);

}  // namespace xtop
