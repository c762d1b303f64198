// Connections over a Windows SOCKET: WSAPoll for the deadline, recv and send.
#include <winsock2.h>

#include <algorithm>
#include <climits>

#include "platform/toolkit/socket_connection.h"

namespace toolkit {
namespace {

using Clock = std::chrono::steady_clock;

// recv and send take an int of bytes, WSAPoll an int of milliseconds: larger
// amounts go in steps.
constexpr std::size_t kMaxTransfer = INT_MAX;
constexpr std::chrono::milliseconds::rep kMaxWait = 1 << 30;

// Same contract as the POSIX connection: close() marks the socket INVALID_SOCKET, so the
// destructor's close and later calls do nothing.
class WindowsSocketConnection final : public Connection {
 public:
  WindowsSocketConnection(SOCKET socket, SocketOwnership ownership)
      : socket_(socket), ownership_(ownership) {}
  ~WindowsSocketConnection() override { close(); }

  ReceiveStatus receive(char* data, std::size_t size, std::size_t& received,
                        std::optional<Deadline> deadline) override {
    if (socket_ == INVALID_SOCKET) return ReceiveStatus::kClosed;
    while (deadline) {
      // Rounded up, so a remaining 0.3 ms waits 1 ms instead of timing out early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return ReceiveStatus::kTimedOut;
      WSAPOLLFD p{socket_, POLLRDNORM, 0};
      // Waits longer than kMaxWait go in steps; the loop recomputes the time left after each one.
      const int rc = WSAPoll(&p, 1, static_cast<INT>(std::min(left.count(), kMaxWait)));
      // Any WSAPoll failure ends the receive as kClosed; there is no retry here.
      if (rc == SOCKET_ERROR) return ReceiveStatus::kClosed;
      if (rc > 0) break;  // readable, closed or broken: recv tells which
    }
    // A buffer larger than INT_MAX receives at most INT_MAX bytes in this call, and the caller
    // learns the count from `received`.
    const int n = ::recv(socket_, data, static_cast<int>(std::min(size, kMaxTransfer)), 0);
    if (n <= 0) return ReceiveStatus::kClosed;
    received = static_cast<std::size_t>(n);
    return ReceiveStatus::kData;
  }

  bool sendAll(std::string_view bytes) override {
    if (socket_ == INVALID_SOCKET) return false;
    while (!bytes.empty()) {
      // Each call sends at most INT_MAX bytes, so 3 GiB takes at least two calls; partial sends
      // continue with the remainder.
      const int n = ::send(socket_, bytes.data(), static_cast<int>(std::min(bytes.size(), kMaxTransfer)), 0);
      // On an error or zero, false is returned; bytes sent by earlier passes stay sent.
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void close() override {
    // A borrowed socket is only forgotten; the caller still has to close it.
    if (socket_ != INVALID_SOCKET && ownership_ == SocketOwnership::kOwned) ::closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_;
  SocketOwnership ownership_;
};

}  // namespace

std::unique_ptr<Connection> socketConnection(NativeSocket socket, SocketOwnership ownership) {
  return std::make_unique<WindowsSocketConnection>(static_cast<SOCKET>(socket), ownership);
}

}  // namespace toolkit
