// The CAD process's end on POSIX: the inherited descriptor the variable names.
#include <fcntl.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/system/environment.h"
#include "platform/toolkit/cad_link.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/socket_connection.h"

namespace toolkit {

std::unique_ptr<Connection> connectToKit(std::string& error) {
  error.clear();
  const char* text = std::getenv(kKitDescriptorVariable);
  if (text == nullptr) return nullptr;
  const std::string value(text);
  ktsys::removeEnvironmentVariable(kKitDescriptorVariable);
  int fd = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fd);
  if (ec != std::errc() || end != value.data() + value.size() || fd <= 2) {
    error =
        std::string(kKitDescriptorVariable) + " does not name a descriptor above standard error: " + value;
    return nullptr;
  }
  // It must be an open stream socket, and stay out of programs this one starts.
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    error = "descriptor " + value + " is not a stream socket";
    return nullptr;
  }
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    error = "descriptor " + value + " cannot be kept from child processes";
    return nullptr;
  }
  return socketConnection(static_cast<NativeSocket>(fd), SocketOwnership::kOwned);
}

}  // namespace toolkit
