// The far side of the benchmark's floors, on the descriptor the launcher hands
// over (as the kit hands xtop.exe its connection):
//   toolkit_bench_peer hello   sends one byte when it runs, then waits for the close
//   toolkit_bench_peer echo    sends back every message of kMessageSize bytes
#include "bench/toolkit/bench_peer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

bool readAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* fdText = std::getenv("XTOP_KIT_FD");
  if (argc != 2 || fdText == nullptr) return 2;
  int fd = std::atoi(fdText);
  std::string_view mode(argv[1]);
  std::vector<char> message(bench::kMessageSize);
  if (mode == "hello") {
    char byte = 1;
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return 1;
    while (::recv(fd, message.data(), message.size(), 0) > 0) {
    }
    return 0;
  }
  if (mode == "echo") {
    while (readAll(fd, message.data(), message.size()))
      if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
        return 1;
    return 0;
  }
  return 2;
}
