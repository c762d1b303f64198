/*
 * Cuts the connection's byte stream into frames. read() buffers received bytes, decodes the
 * little-endian length, checks the version, and returns the id and a view of the payload inside
 * its own buffer. Bytes come only through Connection::receive, and a returned payload stays valid
 * until the next read compacts or overwrites the buffer.
 */
#include "platform/toolkit/frame_channel.h"

#include <algorithm>
#include <cstring>

namespace toolkit::wire {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Little-endian: byte i supplies bits 8*i upward, so a first byte of 0x10 followed by zeros gives
// 16.
std::uint32_t lengthAt(const char* p) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < kLengthFieldSize; ++i)
    v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[i])) << (8 * i);
  return v;
}

}  // namespace

ReadStatus FrameChannel::read(Frame& frame, std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    std::size_t available = end_ - begin_;
    std::size_t needed = kHeaderSize;
    if (available >= kLengthFieldSize) {
      std::uint32_t length = lengthAt(buffer_.data() + begin_);
      // A length too short to hold the rest of the header, or over the limit, ends reading here
      // without consuming anything.
      if (length < kHeaderSize - kLengthFieldSize || length > kMaxFrameLength) return ReadStatus::kMalformed;
      // The length counts everything after the length field, so the whole frame is that field plus
      // length bytes.
      needed = kLengthFieldSize + length;
      if (available >= needed) {
        const char* p = buffer_.data() + begin_;
        // The id sits in bytes 5 and 6, low byte first.
        if (static_cast<std::uint8_t>(p[kLengthFieldSize]) != kProtocolVersion) return ReadStatus::kMalformed;
        frame.id =
            static_cast<MessageId>(static_cast<std::uint8_t>(p[5]) | (static_cast<std::uint8_t>(p[6]) << 8));
        frame.payload = std::string_view(p + kHeaderSize, needed - kHeaderSize);
        begin_ += needed;
        return ReadStatus::kFrame;
      }
    }
    // Make room: move the unread bytes to the front, grow only when a frame
    // does not fit.
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, available);
      begin_ = 0;
      end_ = available;
    }
    // The buffer grows to at least one read chunk, or to the whole pending frame if that is
    // larger, so the receive below has room for the rest of the frame.
    if (buffer_.size() < std::max(needed, kReadChunk)) buffer_.resize(std::max(needed, kReadChunk));
    std::size_t received = 0;
    switch (connection_.receive(buffer_.data() + end_, buffer_.size() - end_, received, deadline)) {
      case ReceiveStatus::kData:
        break;
      case ReceiveStatus::kTimedOut:
        return ReadStatus::kTimedOut;
      case ReceiveStatus::kClosed:
        return ReadStatus::kClosed;
    }
    end_ += received;
  }
}

}  // namespace toolkit::wire
