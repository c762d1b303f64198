// A Connection over a connected stream socket of the platform.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/toolkit/connection.h"

namespace toolkit {

// The platform's handle of a socket: a descriptor on POSIX, a SOCKET on Windows.
using NativeSocket = std::uintptr_t;

enum class SocketOwnership {
  kOwned,     // the connection closes the socket with close() or when it goes
  kBorrowed,  // the caller closes it once the connection has gone; close() here only
              // ends this connection's use of it
};

// A connection over `socket`, which must be connected. On POSIX the socket
// should be close-on-exec, on Windows not inheritable, so that no other program
// this process starts keeps the connection open after the peer has ended.
std::unique_ptr<Connection> socketConnection(NativeSocket socket, SocketOwnership ownership);

}  // namespace toolkit
