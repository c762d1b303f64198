// Connections over a POSIX socket descriptor: poll for the deadline, recv and
// send without SIGPIPE.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/toolkit/socket_connection.h"

namespace toolkit {
namespace {

using Clock = std::chrono::steady_clock;

// Wraps an int descriptor. The destructor calls close(), and close() sets fd_ to -1, so every
// later call returns kClosed or false and a second close is a no-op.
class DescriptorConnection final : public Connection {
 public:
  DescriptorConnection(int fd, SocketOwnership ownership) : fd_(fd), ownership_(ownership) {}
  ~DescriptorConnection() override { close(); }

  ReceiveStatus receive(char* data, std::size_t size, std::size_t& received,
                        std::optional<Deadline> deadline) override {
    if (fd_ < 0) return ReceiveStatus::kClosed;
    while (deadline) {
      // Rounding up keeps a deadline 0.3 ms away as a 1 ms wait, so kTimedOut is returned only
      // once the deadline has been reached.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return ReceiveStatus::kTimedOut;
      pollfd p{fd_, POLLIN, 0};
      // A deadline 2^31 ms away waits 2^30 ms, then the loop recomputes what is left and waits
      // again.
      const int rc =
          ::poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), kMaxWait)));
      // On EINTR, and when a step's wait ends with rc == 0, the loop goes round again, and the
      // next pass returns kTimedOut if the deadline has passed.
      if (rc < 0 && errno != EINTR) return ReceiveStatus::kClosed;
      if (rc > 0) break;
    }
    // Without a deadline the poll loop is skipped, and recv blocks until data, shutdown or error.
    ssize_t n;
    do {
      n = ::recv(fd_, data, size, 0);
    } while (n < 0 && errno == EINTR);
    // Zero means the peer shut down; negative means an error. Both report kClosed and leave
    // `received` unchanged.
    if (n <= 0) return ReceiveStatus::kClosed;
    received = static_cast<std::size_t>(n);
    return ReceiveStatus::kData;
  }

  bool sendAll(std::string_view bytes) override {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
      // MSG_NOSIGNAL makes a send to a peer that has gone return an error instead of raising
      // SIGPIPE. A partial send loops on the rest.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void close() override {
    if (fd_ >= 0 && ownership_ == SocketOwnership::kOwned) ::close(fd_);
    fd_ = -1;
  }

 private:
  // poll takes an int of milliseconds: a farther deadline is waited for in steps.
  static constexpr std::chrono::milliseconds::rep kMaxWait = 1 << 30;

  int fd_;
  SocketOwnership ownership_;
};

}  // namespace

std::unique_ptr<Connection> socketConnection(NativeSocket socket, SocketOwnership ownership) {
  return std::make_unique<DescriptorConnection>(static_cast<int>(socket), ownership);
}

}  // namespace toolkit
