// The floor of every figure: a round trip of a small frame over a plain Unix socket to
// a process that answers without decoding anything (bench_echo_server), the least one
// cross-process call can cost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/tests/sandbox.h"

namespace bench {

class RawPingPong {
 public:
  // Starts the echo server on a socket in dir and connects to it; throws when it cannot.
  explicit RawPingPong(const std::string& dir);
  ~RawPingPong();
  RawPingPong(const RawPingPong&) = delete;
  RawPingPong& operator=(const RawPingPong&) = delete;

  // Mean microseconds of one round trip over count round trips.
  double microsPerRoundTrip(int count);

 private:
  void once();

  std::unique_ptr<automation::testing::Child> server_;
  int fd_ = -1;
  std::vector<char> buffer_;
};

}  // namespace bench
