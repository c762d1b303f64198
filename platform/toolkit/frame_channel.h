// Frames of the kit's wire format over a connection.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/connection.h"
#include "platform/toolkit/socket_connection.h"
#include "platform/toolkit/wire_format.h"

namespace toolkit::wire {

struct Frame {
  MessageId id = 0;
  std::string_view payload;  // valid until the next read
};

enum class ReadStatus {
  kFrame,      // a well-formed frame was read
  kClosed,     // the peer closed the connection, or it broke
  kMalformed,  // a length beyond the limit, or a foreign version
  kTimedOut,   // only with a deadline: nothing complete arrived in time
};

// Reads and writes frames on a connection it does not own. Not thread-safe:
// one reader and one writer at a time, as a request-reply exchange has.
class FrameChannel {
 public:
  // `connection` must outlive the channel.
  explicit FrameChannel(Connection& connection) : connection_(connection) {}
  // Over a connected socket that the caller closes after the channel has gone.
  explicit FrameChannel(NativeSocket socket)
      : borrowed_(socketConnection(socket, SocketOwnership::kBorrowed)), connection_(*borrowed_) {}
  FrameChannel(const FrameChannel&) = delete;
  FrameChannel& operator=(const FrameChannel&) = delete;

  // Blocks until a whole frame has arrived (or, with a deadline, until then).
  ReadStatus read(Frame& frame, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

  // Sends every byte; false when the connection is broken. Never raises
  // SIGPIPE.
  bool write(std::string_view bytes) { return connection_.sendAll(bytes); }

 private:
  std::unique_ptr<Connection> borrowed_;
  Connection& connection_;
  // Received bytes live in buffer_[begin_, end_); the buffer only grows, so
  // that steady traffic costs no allocation or clearing.
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace toolkit::wire
