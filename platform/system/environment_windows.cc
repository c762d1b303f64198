#include "platform/system/environment.h"

#include <windows.h>

#include <stdlib.h>

namespace ktsys {

// Both copies: the process's own block, which programs it starts inherit, and the C
// runtime's, which getenv reads.
bool setEnvironmentVariable(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  return SetEnvironmentVariableA(name.c_str(), value.c_str()) && _putenv_s(name.c_str(), value.c_str()) == 0;
}

void removeEnvironmentVariable(const std::string& name) {
  SetEnvironmentVariableA(name.c_str(), nullptr);
  _putenv_s(name.c_str(), "");
}

}  // namespace ktsys
