#include "platform/automation/channel.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/automation/wire.h"

namespace automation {

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
}  // namespace

Channel::Channel(int fd, std::string endpoint) : fd_(fd), endpoint_(std::move(endpoint)) {}

Channel::~Channel() { close(); }

void Channel::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Channel::send(const std::vector<std::uint8_t>& frame) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < frame.size()) {
    const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT | POLLIN, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
      if ((p.revents & POLLIN) && readSome() == ReadResult::Closed) break;
      if ((p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLOUT)) break;
      continue;
    }
    break;
  }
  if (sent == frame.size()) return true;
  close();
  return false;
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

bool Channel::receive(std::vector<std::vector<std::uint8_t>>& frames) {
  if (fd_ < 0) return false;
  ReadResult r = ReadResult::More;
  // A bounded number of reads, so that one busy peer cannot starve the others.
  for (int i = 0; i < 16 && r == ReadResult::More; ++i) r = readSome();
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
  return true;
}

}  // namespace automation
