#include "bench/karvo/raw_ping_pong.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "bench/automation/raw_socket.h"

namespace bench {
namespace {

// A frame of the size of a short call and its reply.
constexpr std::uint32_t kFrameSize = 64;

}  // namespace

RawPingPong::RawPingPong(const std::string& dir) {
  const std::string path = dir + "/karvo_bench_echo.sock";
  server_ = std::make_unique<automation::testing::Child>(
      std::vector<std::string>{automation::testing::binary("bench_echo_server"), path});
  for (int attempt = 0; attempt < 5000 && fd_ < 0; ++attempt) {
    fd_ = tryConnect(path.c_str());
    if (fd_ < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (fd_ < 0) throw std::runtime_error("the echo server did not listen");
}

RawPingPong::~RawPingPong() {
  if (fd_ >= 0) close(fd_);  // the echo server ends when its connection closes
  server_->wait();
}

void RawPingPong::once() {
  // The echo server's frame: u32 length of the rest, u32 size of the reply it sends.
  buffer_.assign(kFrameSize, 'q');
  const std::uint32_t header[2] = {kFrameSize - 4, kFrameSize};
  std::memcpy(buffer_.data(), header, sizeof header);
  if (write(fd_, buffer_.data(), kFrameSize) != static_cast<ssize_t>(kFrameSize))
    throw std::runtime_error("ping failed");
  for (std::size_t got = 0; got < kFrameSize;) {
    const ssize_t n = read(fd_, buffer_.data() + got, kFrameSize - got);
    if (n <= 0) throw std::runtime_error("pong failed");
    got += static_cast<std::size_t>(n);
  }
}

double RawPingPong::microsPerRoundTrip(int count) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) once();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / count;
}

}  // namespace bench
