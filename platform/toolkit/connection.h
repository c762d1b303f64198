// One end of the connected byte stream between the kit and a CAD process.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace toolkit {

enum class ReceiveStatus {
  kData,      // at least one byte was read
  kClosed,    // the peer closed the connection, it broke, or it was closed here
  kTimedOut,  // only with a deadline: nothing arrived in time
};

// A connected stream. Not thread-safe: one reader and one writer at a time, as
// a request-reply exchange has; close() only when neither is inside a call.
class Connection {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Closes the connection, as close() does.
  virtual ~Connection() = default;

  // Waits until bytes arrive (without a deadline, for as long as it takes), then
  // reads those that are there, at most `size`, into `data` and sets
  // `received`. REQUIRES: size > 0.
  virtual ReceiveStatus receive(char* data, std::size_t size, std::size_t& received,
                                std::optional<Deadline> deadline) = 0;

  // Sends every byte; false when the connection is broken or closed. Never
  // ends the process (no SIGPIPE).
  virtual bool sendAll(std::string_view bytes) = 0;

  // Closes this end: the peer sees the connection closed, and every later
  // receive here answers kClosed. A second call does nothing.
  virtual void close() = 0;
};

}  // namespace toolkit
