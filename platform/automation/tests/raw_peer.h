// A peer that speaks the wire format over a raw socket, without an apartment, so that a
// test can send what a well-behaved peer never sends.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/wire.h"

namespace automation::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kRawPatienceMs = 10000;
inline constexpr std::uint32_t kCreateInstanceMethod = 1;  // IClassFactory's first own operation

// One connection, with the frames it has received so far. While it waits, it calls idle
// (when given) instead of sleeping, so that an apartment of the same thread can serve it.
class RawConnection {
 public:
  explicit RawConnection(int fd, std::function<void()> idle = {}) : fd_(fd), idle_(std::move(idle)) {}
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  int fd() const { return fd_; }

  // Writes the whole frame, waiting at most timeoutMs for the peer to take it.
  bool send(const Bytes& frame, int timeoutMs = kRawPatienceMs);
  // Reads what has arrived; false at the end of the stream.
  bool fill();
  // Takes the next whole frame's body, if one has arrived.
  bool take(Bytes& body);
  // Waits for the next frame; false when the stream ended or nothing came in time.
  bool next(Bytes& body, int timeoutMs = kRawPatienceMs);

 private:
  // Waits up to timeoutMs for events on the socket; true when some came.
  bool wait(short events, int timeoutMs);

  int fd_;
  std::function<void()> idle_;
  Bytes buffer_;
};

// The start of a request frame; arguments follow.
Writer rawRequest(std::uint32_t callId, std::uint64_t oid, const IID& iid, std::uint32_t method);
Bytes rawReply(std::uint32_t callId, HRESULT hr);

struct RawHeader {
  std::uint8_t kind = 0;
  std::uint32_t callId = 0;
};
// Reads version, kind and call id.
RawHeader readRawHeader(Reader& r);

// Sends a request that answers with a reference and returns the object id it names; 0
// when the answer is a failure or none came.
std::uint64_t rawObjectRequest(RawConnection& c, const Bytes& frame);
// The class object of clsid, then an object of it for iid, as activation would make them:
// the object's id, and the class object's in factoryOid when asked.
std::uint64_t rawCreate(RawConnection& c, const CLSID& clsid, const IID& iid, std::uint64_t* factoryOid = nullptr);

}  // namespace automation::testing
