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
      if ((p.revents & POLLIN) && !readSome()) break;
      if ((p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLOUT)) break;
      continue;
    }
    break;
  }
  if (sent == frame.size()) return true;
  close();
  return false;
}

bool Channel::readSome() {
  // Drop what earlier frames used before growing the buffer.
  if (consumed_ > 0 && consumed_ * 2 >= inbound_.size()) {
    inbound_.erase(inbound_.begin(), inbound_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
  const std::size_t at = inbound_.size();
  inbound_.resize(at + kReadChunk);
  for (;;) {
    const ssize_t n = ::recv(fd_, inbound_.data() + at, kReadChunk, 0);
    if (n > 0) {
      inbound_.resize(at + static_cast<std::size_t>(n));
      return cutFrames(nullptr);
    }
    inbound_.resize(at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of stream or error
  }
}

// Checks the length prefixes of what has arrived; with frames given, also hands out
// every complete frame.
bool Channel::cutFrames(std::vector<std::vector<std::uint8_t>>* frames) {
  std::size_t at = consumed_;
  while (inbound_.size() - at >= kFrameHeaderSize) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= std::uint32_t{inbound_[at + i]} << (8 * i);
    if (length > kMaxFrameSize) return false;
    if (inbound_.size() - at - kFrameHeaderSize < length) break;
    if (frames) {
      const auto* body = inbound_.data() + at + kFrameHeaderSize;
      frames->emplace_back(body, body + length);
      consumed_ = at + kFrameHeaderSize + length;
    }
    at += kFrameHeaderSize + length;
  }
  return true;
}

bool Channel::receive(std::vector<std::vector<std::uint8_t>>& frames) {
  if (fd_ < 0) return false;
  bool ok = true;
  for (int i = 0; ok && i < 16; ++i) {  // bounded, so that one peer cannot starve the others
    const std::size_t before = inbound_.size();
    ok = readSome();
    if (inbound_.size() == before) break;
  }
  const bool framesOk = cutFrames(&frames);
  if (consumed_ == inbound_.size()) {
    inbound_.clear();
    consumed_ = 0;
  }
  if (!ok || !framesOk) {
    close();
    return false;
  }
  return true;
}

}  // namespace automation
