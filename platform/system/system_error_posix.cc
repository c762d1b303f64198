/*
 * Maps errno into SystemError, with strerror for its text and EEXIST as the sign that a name is
 * taken.
 */
#include "platform/system/system_error.h"

#include <cerrno>
#include <cstring>

namespace ktsys {

std::string errorText(int code) { return std::strerror(code); }

SystemError lastSystemError(std::string_view call) {
  const int code = errno != 0 ? errno : EIO;
  return SystemError{code, std::string(call) + ": " + errorText(code)};
}

bool isNameTaken(const SystemError& error) { return error.code == EEXIST; }

}  // namespace ktsys
