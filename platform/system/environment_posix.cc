/*
 * Sets and removes this process's environment variables through setenv and unsetenv, replacing
 * existing values.
 */
#include "platform/system/environment.h"

#include <stdlib.h>

namespace ktsys {

bool setEnvironmentVariable(const std::string& name, const std::string& value) {
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

void removeEnvironmentVariable(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace ktsys
