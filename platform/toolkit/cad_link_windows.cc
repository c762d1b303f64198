// The CAD process's end on Windows: connect to the kit's loopback address and
// show the secret.
// winsock2.h comes before windows.h, which would bring in the older sockets.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/system/environment.h"
#include "platform/system/system_error.h"
#include "platform/toolkit/cad_link.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/socket_connection.h"
#include "platform/toolkit/windows_sockets.h"

namespace toolkit {
namespace {

// Only the top byte of the IPv4 address is compared with this, so any 127.x.y.z counts as
// loopback.
constexpr std::uint8_t kLoopbackNetwork = 127;  // 127.0.0.0/8

// Reads the variable and removes it from the environment at once, so nothing started later
// inherits it. An unset variable gives an empty string.
std::string take(const char* name) {
  const char* value = std::getenv(name);
  std::string text = value ? value : "";
  ktsys::removeEnvironmentVariable(name);
  return text;
}

// "A.B.C.D:PORT" with a loopback address: the kit is on this machine, and a
// named peer anywhere else is never trusted with the secret.
bool loopbackAddress(const std::string& text, sockaddr_in& address) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = text.substr(0, colon);
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
  if ((ntohl(address.sin_addr.s_addr) >> 24) != kLoopbackNetwork) return false;
  unsigned port = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, port);
  if (ec != std::errc() || end != last || first == last || port == 0 || port > 0xffff) return false;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return true;
}

}  // namespace

std::unique_ptr<Connection> connectToKit(std::string& error) {
  error.clear();
  // Presence is checked before take() removes the variables. Both are removed even when only one
  // was set. When neither is set, the process was not started by the kit, and error stays empty.
  const bool named =
      std::getenv(kKitAddressVariable) != nullptr || std::getenv(kKitSecretVariable) != nullptr;
  const std::string addressText = take(kKitAddressVariable);
  std::string secret = take(kKitSecretVariable);
  if (!named) return nullptr;
  sockaddr_in address;
  if (!loopbackAddress(addressText, address)) {
    error = std::string(kKitAddressVariable) + " is not a loopback address with a port: " + addressText;
    return nullptr;
  }
  if (secret.size() != kKitSecretLength) {
    error = std::string(kKitSecretVariable) + " is not a secret of " + std::to_string(kKitSecretLength) +
            " characters";
    return nullptr;
  }
  if (!startWindowsSockets()) {
    error = "the platform's sockets cannot be used";
    return nullptr;
  }
  // Created without inheritance, so processes this one starts do not get the socket.
  const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    error = "socket: " + ktsys::errorText(WSAGetLastError());
    return nullptr;
  }
  // Wrapped before connect, so every failure path below closes the socket when the connection
  // object is destroyed.
  auto connection = socketConnection(static_cast<NativeSocket>(socket), SocketOwnership::kOwned);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = "cannot reach the kit at " + addressText + ": " + ktsys::errorText(WSAGetLastError());
    return nullptr;
  }
  const bool sent = connection->sendAll(secret);
  // The secret is wiped from memory whether or not the send succeeded.
  SecureZeroMemory(secret.data(), secret.size());
  if (!sent) {
    error = "the kit at " + addressText + " closed the connection";
    return nullptr;
  }
  return connection;
}

}  // namespace toolkit
