// Errors of the system layer: what a failed platform call left, in one form on either
// platform.
#pragma once

#include <string>
#include <string_view>

namespace ktsys {

// A failed platform call: the platform's error code (errno on POSIX, GetLastError on
// Windows) and a text naming the call. A default-constructed SystemError means success.
struct SystemError {
  int code = 0;
  std::string message;

  explicit operator bool() const { return code != 0; }
};

// The platform's own text for an error code ("No such file or directory"), without a
// final full stop or line break, so that it can stand inside a sentence.
std::string errorText(int code);

// The error that the platform call which has just failed on this thread left behind, as
// "call: text". Never a success: a call that left no code gives a general failure.
SystemError lastSystemError(std::string_view call);

// Whether error says that a name could not be created because something has it already.
bool isNameTaken(const SystemError& error);

}  // namespace ktsys
