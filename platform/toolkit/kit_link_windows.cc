// The kit's end of the link on Windows: a listening TCP socket on the loopback
// interface, and a secret from the platform's random source that the CAD
// process must present first. Any local program can connect to the port; only
// the one that knows the secret, which lives in the CAD process's environment
// only, is taken.
// winsock2.h comes before windows.h, which would bring in the older sockets;
// bcrypt.h needs windows.h first.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/toolkit/kit_link.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/socket_connection.h"
#include "platform/toolkit/windows_sockets.h"

namespace toolkit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kListenBacklog = 8;
constexpr char kLoopbackAddress[] = "127.0.0.1";

ktsys::SystemError socketError(std::string_view call) {
  const int code = WSAGetLastError();
  return ktsys::SystemError{code == 0 ? WSAEINVAL : code, std::string(call) + ": " + ktsys::errorText(code)};
}

// Keeps the socket out of every program this process starts, so that no other
// process holds the connection open after the CAD process has ended.
bool notInherited(SOCKET socket) {
  return SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0) != 0;
}

ktsys::SystemError freshSecret(std::string& secret) {
  std::vector<unsigned char> bytes(kKitSecretBytes);
  const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status))
    return ktsys::SystemError{static_cast<int>(status), "BCryptGenRandom: status " + std::to_string(status)};
  static constexpr char kDigits[] = "0123456789abcdef";
  secret.clear();
  for (unsigned char b : bytes) {
    secret += kDigits[b >> 4];
    secret += kDigits[b & 0xf];
  }
  SecureZeroMemory(bytes.data(), bytes.size());
  return {};
}

// Compares in a time that does not depend on where the texts differ, so that a
// caller cannot learn the secret a character at a time.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return difference == 0;
}

// A connection that has not shown the whole secret yet.
struct Candidate {
  SOCKET socket;
  std::string received;
};

class LoopbackLink final : public KitLink {
 public:
  LoopbackLink(SOCKET listener, std::string address, std::string secret)
      : listener_(listener), address_(std::move(address)), secret_(std::move(secret)) {}
  ~LoopbackLink() override {
    stopListening();
    SecureZeroMemory(secret_.data(), secret_.size());
  }

  ktsys::SystemError launch(ktsys::ProcessControl& processes, ktsys::LaunchRequest request,
                            ktsys::ProcessId& pid) override {
    request.environment.push_back(std::string(kKitAddressVariable) + "=" + address_);
    request.environment.push_back(std::string(kKitSecretVariable) + "=" + secret_);
    return processes.launch(request, pid);
  }

  std::unique_ptr<Connection> accept(Connection::Deadline deadline,
                                     const std::function<bool()>& stillStarting) override {
    while (listener_ != INVALID_SOCKET && stillStarting()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      std::vector<WSAPOLLFD> polled;
      polled.push_back(WSAPOLLFD{listener_, POLLRDNORM, 0});
      for (const Candidate& c : candidates_) polled.push_back(WSAPOLLFD{c.socket, POLLRDNORM, 0});
      const int ready = WSAPoll(polled.data(), static_cast<ULONG>(polled.size()),
                                static_cast<INT>(std::min(left, kLinkCheckInterval).count()));
      if (ready == SOCKET_ERROR) break;
      if (ready == 0) continue;
      // Candidates first (from the back, so that dropping one keeps the others'
      // places), then the new connection, which may make the oldest go.
      for (std::size_t i = candidates_.size(); i-- > 0;) {
        if (polled[i + 1].revents == 0) continue;
        if (auto taken = readSecret(i)) return taken;
      }
      if (polled[0].revents != 0) takeNewConnection();
    }
    stopListening();
    return nullptr;
  }

 private:
  // Reads more of candidate i's first bytes, never past the secret's length:
  // what follows is the CAD process's first message. Returns the connection
  // when it showed the secret; drops the candidate when it showed something
  // else or closed.
  std::unique_ptr<Connection> readSecret(std::size_t i) {
    Candidate& c = candidates_[i];
    const std::size_t had = c.received.size();
    c.received.resize(secret_.size());
    const int n = ::recv(c.socket, c.received.data() + had, static_cast<int>(secret_.size() - had), 0);
    c.received.resize(n > 0 ? had + static_cast<std::size_t>(n) : had);
    if (n > 0 && c.received.size() < secret_.size()) return nullptr;
    if (n > 0 && sameSecret(c.received, secret_)) {
      const SOCKET taken = c.socket;
      candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));
      stopListening();
      return socketConnection(static_cast<NativeSocket>(taken), SocketOwnership::kOwned);
    }
    ::closesocket(c.socket);
    candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));
    return nullptr;
  }

  void takeNewConnection() {
    const SOCKET socket = ::accept(listener_, nullptr, nullptr);
    if (socket == INVALID_SOCKET) return;
    if (!notInherited(socket)) {
      ::closesocket(socket);
      return;
    }
    if (candidates_.size() >= kMaxPendingConnections) {
      ::closesocket(candidates_.front().socket);
      candidates_.pop_front();
    }
    candidates_.push_back(Candidate{socket, {}});
  }

  // Closes the listening socket and every connection not taken: after one
  // start, nobody can connect any more.
  void stopListening() {
    for (const Candidate& c : candidates_) ::closesocket(c.socket);
    candidates_.clear();
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    listener_ = INVALID_SOCKET;
  }

  SOCKET listener_;
  std::string address_;
  std::string secret_;
  std::deque<Candidate> candidates_;
};

}  // namespace

std::unique_ptr<KitLink> openKitLink(ktsys::SystemError& error) {
  if (!startWindowsSockets()) {
    error = ktsys::SystemError{WSASYSNOTREADY, "WSAStartup: the platform's sockets cannot be used"};
    return nullptr;
  }
  std::string secret;
  if ((error = freshSecret(secret))) return nullptr;
  const SOCKET listener =
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (listener == INVALID_SOCKET) {
    error = socketError("socket");
    return nullptr;
  }
  // Exclusive use of the port: no other socket may bind it too and take the
  // CAD process's connection, and its secret, instead of this one.
  const BOOL exclusive = TRUE;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the platform picks a free port
  int length = sizeof address;
  if (setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive) != 0) {
    error = socketError("setsockopt SO_EXCLUSIVEADDRUSE");
  } else if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = socketError("bind");
  } else if (::listen(listener, kListenBacklog) != 0) {
    error = socketError("listen");
  } else if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = socketError("getsockname");
  }
  if (error) {
    ::closesocket(listener);
    return nullptr;
  }
  return std::make_unique<LoopbackLink>(
      listener, std::string(kLoopbackAddress) + ":" + std::to_string(ntohs(address.sin_port)),
      std::move(secret));
}

}  // namespace toolkit
