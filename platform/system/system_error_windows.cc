/*
 * The Windows form of the system errors: GetLastError codes, the system's message text trimmed so
 * it can sit inside a sentence, and both file-exists codes counted as a taken name.
 */
#include "platform/system/system_error.h"

#include <windows.h>

namespace ktsys {

std::string errorText(int code) {
  // The system sizes the text; it ends with a full stop and a line break, which go.
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' ' ||
                             result.back() == '.'))
    result.pop_back();
  // With no text from the system, the number itself is named, so code 1234 with no message reads
  // "error 1234".
  return result.empty() ? "error " + std::to_string(code) : result;
}

SystemError lastSystemError(std::string_view call) {
  const DWORD last = GetLastError();
  // Zero would make the SystemError test false, so a failed call that left no code is reported as
  // ERROR_GEN_FAILURE.
  const int code = static_cast<int>(last != 0 ? last : ERROR_GEN_FAILURE);
  return SystemError{code, std::string(call) + ": " + errorText(code)};
}

bool isNameTaken(const SystemError& error) {
  return error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS;
}

}  // namespace ktsys
