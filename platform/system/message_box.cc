#include "platform/system/message_box.h"

#include <string>
#include <unistd.h>

namespace ktsys {

void showMessageBox(const char* caption, const char* text) {
  std::string message = caption ? caption : "";
  message += ": ";
  message += text ? text : "";
  message += '\n';
  // One write, so that messages of concurrent writers do not interleave.
  for (std::size_t written = 0; written < message.size();) {
    const ssize_t n = ::write(STDERR_FILENO, message.data() + written, message.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace ktsys
