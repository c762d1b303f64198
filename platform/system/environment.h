// The process's own environment, for what the programs it starts inherit.
#pragma once

#include <string>

namespace ktsys {

// Sets name to value in this process's environment, replacing what was there. False
// when the platform refuses (a name with '=' in it, out of memory). On Windows an empty
// value reads as absent through getenv (the C runtime keeps no empty variables).
bool setEnvironmentVariable(const std::string& name, const std::string& value);
// Removes name from this process's environment; nothing when it is not there.
void removeEnvironmentVariable(const std::string& name);

}  // namespace ktsys
