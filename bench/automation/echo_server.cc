// The floor of a call: a process that answers each frame on a Unix socket with a reply
// of a size the client names, with no decoding at all. `bench_echo_server <socket path>`
#include <cstdint>
#include <vector>

#include "bench/automation/raw_socket.h"

namespace {
bool readAll(int fd, void* data, std::size_t n) {
  auto* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int listener = bench::listenOn(argv[1]);
  if (listener < 0) return 1;
  const int fd = accept(listener, nullptr, nullptr);
  std::vector<char> buffer;
  for (;;) {
    // A frame: u32 length, u32 size of the wanted reply, then the rest.
    std::uint32_t header[2];
    if (!readAll(fd, header, sizeof header)) break;
    buffer.resize(header[0] - 4);
    if (!readAll(fd, buffer.data(), buffer.size())) break;
    buffer.assign(header[1], 'r');
    if (write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) break;
  }
  unlink(argv[1]);
  return 0;
}
