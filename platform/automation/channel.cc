#include "platform/automation/channel.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/automation/wire.h"

namespace automation {

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
// Reads per receive, so that one busy peer cannot starve the others.
constexpr int kReadsPerReceive = 16;
// A buffer grown beyond this by a large frame is given back once the frame is out.
constexpr std::size_t kShrinkAbove = 4 * kReadChunk;
}  // namespace

Channel::Channel(int fd, std::string endpoint) : fd_(fd), endpoint_(std::move(endpoint)) {}

Channel::~Channel() { close(); }

int Channel::peerProcessId() {
  if (peerProcessId_ < 0) {
    ucred cred{};
    socklen_t length = sizeof cred;
    peerProcessId_ = fd_ >= 0 && getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 ? cred.pid : 0;
  }
  return peerProcessId_;
}

void Channel::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Nothing more will go out or come in: what is buffered is of no use.
  std::vector<std::uint8_t>().swap(out_);
  outBegin_ = 0;
  std::vector<std::uint8_t>().swap(buffer_);
  begin_ = end_ = 0;
}

// Writes what the socket takes now; -1 when the connection broke.
std::ptrdiff_t Channel::writeNow(const std::uint8_t* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::send(fd_, data + written, size - written, MSG_NOSIGNAL);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return -1;
    }
  }
  return static_cast<std::ptrdiff_t>(written);
}

bool Channel::send(const std::vector<std::uint8_t>& frame) {
  if (fd_ < 0) return false;
  std::size_t sent = 0;
  if (!wantsWrite()) {  // the common case: the socket takes the frame whole, no copy
    const std::ptrdiff_t n = writeNow(frame.data(), frame.size());
    if (n < 0) {
      close();
      return false;
    }
    sent = static_cast<std::size_t>(n);
    if (sent == frame.size()) return true;
  }
  if (out_.size() - outBegin_ + (frame.size() - sent) > kMaxQueuedOutput) {
    close();  // the peer does not read what it asked for: it loses its connection
    return false;
  }
  if (outBegin_ > 0 && outBegin_ == out_.size()) {
    out_.clear();
    outBegin_ = 0;
  }
  out_.insert(out_.end(), frame.begin() + static_cast<std::ptrdiff_t>(sent), frame.end());
  return true;
}

bool Channel::flush() {
  if (fd_ < 0) return false;
  const std::ptrdiff_t n = writeNow(out_.data() + outBegin_, out_.size() - outBegin_);
  if (n < 0) {
    close();
    return false;
  }
  outBegin_ += static_cast<std::size_t>(n);
  if (wantsWrite()) return true;
  // Drained: a queue grown by one large reply is given back.
  if (out_.capacity() > kShrinkAbove) std::vector<std::uint8_t>().swap(out_);
  out_.clear();
  outBegin_ = 0;
  return true;
}

// Appends what the socket holds to the buffer. The buffer keeps its size as capacity
// and is never cleared byte by byte: begin_ and end_ mark what is unread.
Channel::ReadResult Channel::readSome() {
  if (begin_ == end_) begin_ = end_ = 0;
  if (buffer_.size() - end_ < kReadChunk) {
    if (begin_ > 0) {  // move the unread part to the front before growing
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (buffer_.size() - end_ < kReadChunk) buffer_.resize(end_ + kReadChunk);
  }
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return static_cast<std::size_t>(n) < kReadChunk ? ReadResult::Drained : ReadResult::More;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::Drained;
    return ReadResult::Closed;  // end of stream or error
  }
}

// Gives back a buffer that one large frame made large, keeping what is unread.
void Channel::shrinkInput() {
  const std::size_t unread = end_ - begin_;
  if (buffer_.size() <= kShrinkAbove || unread > kReadChunk) return;
  std::vector<std::uint8_t> smaller(kReadChunk);
  std::memcpy(smaller.data(), buffer_.data() + begin_, unread);
  buffer_.swap(smaller);
  begin_ = 0;
  end_ = unread;
}

bool Channel::receive(std::vector<std::vector<std::uint8_t>>& frames) {
  if (fd_ < 0) return false;
  ReadResult r = ReadResult::More;
  for (int i = 0; i < kReadsPerReceive && r == ReadResult::More; ++i) r = readSome();
  while (end_ - begin_ >= kFrameHeaderSize) {
    const std::uint8_t* at = buffer_.data() + begin_;
    const std::uint32_t length = at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
    if (length > kMaxFrameSize) {
      close();
      return false;
    }
    if (end_ - begin_ - kFrameHeaderSize < length) break;
    frames.emplace_back(at + kFrameHeaderSize, at + kFrameHeaderSize + length);
    begin_ += kFrameHeaderSize + length;
  }
  if (r == ReadResult::Closed) {
    close();
    return false;
  }
  shrinkInput();
  return true;
}

}  // namespace automation
