// The floor of an activation: a trivial program that listens on a Unix socket and ends
// after its first connection. `bench_trivial_listener <socket path>`
#include "bench/automation/raw_socket.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int listener = bench::listenOn(argv[1]);
  if (listener < 0) return 1;
  close(accept(listener, nullptr, nullptr));
  unlink(argv[1]);
  return 0;
}
