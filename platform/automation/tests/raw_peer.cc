/*
 * Drives one socket as a test peer. RawConnection keeps the bytes it has received in buffer_ and
 * splits them into frames, each a header of kFrameHeaderSize bytes that starts with a
 * little-endian 32-bit body length. send and next each turn timeoutMs into an end time and loop
 * over nonblocking calls, with wait between tries. wait either polls directly or, when an idle
 * callback is given, alternates idle with zero-timeout polls. The free functions build frames with
 * Writer and read replies with Reader; rawCreate chains two rawObjectRequest calls.
 */
#include "platform/automation/tests/raw_peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/automation/unknown.h"

namespace automation::testing {

namespace {
using Clock = std::chrono::steady_clock;

// Clamps to 0 once the deadline has passed, so callers never hand poll a negative timeout, which
// would mean wait forever.
int millisecondsLeft(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::wait(short events, int timeoutMs) {
  pollfd p{fd_, events, 0};
  // With no idle callback a single poll does the waiting; a timeout or an interrupted poll both
  // count as no events.
  if (!idle_) return poll(&p, 1, timeoutMs) > 0;
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    // idle runs at least once even when timeoutMs is 0, and each poll waits zero time, so the
    // callback does the blocking.
    idle_();
    if (poll(&p, 1, 0) > 0) return true;
  } while (Clock::now() < until);
  return false;
}

bool RawConnection::send(const Bytes& frame, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (std::size_t sent = 0; sent < frame.size();) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; MSG_DONTWAIT
    // leaves the deadline below to decide how long a full socket buffer may stall the send.
    const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    // EAGAIN, EINTR and a zero return are retried until the deadline; any other error ends the
    // send, possibly after part of the frame was written.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (Clock::now() >= until) return false;
    // wait's result is ignored because the next send attempt shows whether progress is possible.
    wait(POLLOUT, std::min(10, millisecondsLeft(until)));
  }
  return true;
}

bool RawConnection::fill() {
  std::uint8_t chunk[64 * 1024];
  const ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
  // A return of 0 is the peer's orderly shutdown; EAGAIN and EINTR count as success with nothing
  // added.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
  if (n > 0) buffer_.insert(buffer_.end(), chunk, chunk + n);
  return true;
}

bool RawConnection::take(Bytes& body) {
  // For example, length bytes 05 00 00 00 give 5, so a buffer holding at least kFrameHeaderSize +
  // 5 bytes yields one body, and anything after it stays for the next take.
  if (buffer_.size() < kFrameHeaderSize) return false;
  const std::uint32_t length = buffer_[0] | (buffer_[1] << 8) | (buffer_[2] << 16) | (std::uint32_t{buffer_[3]} << 24);
  // The check above guarantees the subtraction cannot wrap, and comparing this way avoids adding
  // length to the header size.
  if (buffer_.size() - kFrameHeaderSize < length) return false;
  body.assign(buffer_.begin() + kFrameHeaderSize, buffer_.begin() + kFrameHeaderSize + length);
  buffer_.erase(buffer_.begin(), buffer_.begin() + kFrameHeaderSize + length);
  return true;
}

bool RawConnection::next(Bytes& body, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!take(body)) {
    const int left = millisecondsLeft(until);
    // take runs first, so frames already buffered return without waiting; no time left, no input
    // in time, or end of stream all return false and leave any partial frame in buffer_.
    if (left == 0 || !wait(POLLIN, left) || !fill()) return false;
  }
  return true;
}

Writer rawRequest(std::uint32_t callId, std::uint64_t oid, const IID& iid, std::uint32_t method) {
  Writer w;
  w.u8(kWireVersion);
  w.u8(static_cast<std::uint8_t>(FrameKind::Request));
  w.u32(callId);
  w.u64(oid);
  w.guid(iid);
  w.u32(method);
  return w;
}

Bytes rawReply(std::uint32_t callId, HRESULT hr) {
  Writer w;
  w.u8(kWireVersion);
  w.u8(static_cast<std::uint8_t>(FrameKind::Reply));
  w.u32(callId);
  w.i32(hr);
  return w.finish();
}

// The version byte is skipped unchecked, and r is left positioned at the frame's payload.
RawHeader readRawHeader(Reader& r) {
  RawHeader h;
  r.u8();
  h.kind = r.u8();
  h.callId = r.u32();
  return h;
}

std::uint64_t rawObjectRequest(RawConnection& c, const Bytes& frame) {
  Bytes body;
  // Kind and call id are not checked, so whichever frame arrives first is taken as the answer.
  if (!c.send(frame) || !c.next(body)) return 0;
  Reader r(body.data(), body.size());
  readRawHeader(r);
  ObjectRef ref;
  if (FAILED(r.i32()) || !r.objectRef(ref)) return 0;
  return ref.oid;
}

std::uint64_t rawCreate(RawConnection& c, const CLSID& clsid, const IID& iid, std::uint64_t* factoryOid) {
  // Call ids 1 and 2 are fixed, and object id 0 addresses activation itself.
  Writer get = rawRequest(1, 0, IClassFactory::iid, kMethodGetClassObject);
  get.guid(clsid);
  const std::uint64_t factory = rawObjectRequest(c, get.finish());
  // Written before the failure check, so a caller sees 0 when no class object came back.
  if (factoryOid) *factoryOid = factory;
  if (factory == 0) return 0;
  Writer create = rawRequest(2, factory, IClassFactory::iid, kCreateInstanceMethod);
  create.guid(iid);
  return rawObjectRequest(c, create.finish());
}

}  // namespace automation::testing
