// A peer that misbehaves on purpose. It speaks the wire format over raw sockets, without
// the runtime's apartment, so that it can do what a well-behaved peer never does:
// `automation_hostile_peer MODE CLASS-LINK [ARGS]`, CLASS-LINK being the test peer's class
// link. It prints one line saying what it saw and ends.
//   recurse N [C]      opens C connections (1 unless given) and drives them one after
//                      the other: each call the server makes to it is answered with a new
//                      call into the server over the connection driven now, instead of a
//                      reply. When the server refuses a call, the next connection is
//                      driven. Prints "rejected D1 D2 ..." (Di: how deep the call refused
//                      on connection i was), then holds the server there, answering
//                      nothing, until the server closes a connection or the hold limit
//                      passes. Prints "gone" when the server died, "unlimited" when a
//                      connection was still taking calls N deep
//   flood N UNITS      sends N Echo requests of UNITS characters and never reads a reply;
//                      prints "closed" when the server dropped it, "open" when not
//   late-reader UNITS  sends an Echo of UNITS characters, then, once the reply has begun
//                      to arrive, a small one; reads nothing for a while, then prints
//                      "both" when both replies come, "missing" when not
//   stall-connect      hands the server a reference to an endpoint that takes no
//                      connections; prints "answered XXXXXXXX" (the HRESULT) or "unanswered"
//   guess N            asks for references on object ids it was never handed, N of them
//                      around its own; prints "reached K", K being how many it got
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/automation/socket.h"
#include "platform/automation/tests/raw_peer.h"
#include "platform/automation/tests/test_peer_interface.h"
#include "platform/automation/wire.h"

namespace {

using automation::ObjectRef;
using automation::Reader;
using automation::Writer;
using automation::testing::Bytes;
using automation::testing::RawConnection;
using automation::testing::rawCreate;
using automation::testing::readRawHeader;
using automation::testing::rawReply;
using automation::testing::rawRequest;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPing = 1;
constexpr std::uint32_t kKeep = 2;
constexpr std::uint32_t kCallBack = 5;
constexpr std::uint32_t kEcho = 8;
constexpr std::uint64_t kOwnObject = 77;  // the object this peer claims to offer
constexpr int kPatienceMs = automation::testing::kRawPatienceMs;
// How long a peer that holds the server keeps holding it at most, should nobody end it.
constexpr int kHoldLimitMs = 60000;

Bytes echoRequest(std::uint32_t callId, std::uint64_t peer, std::size_t units) {
  Writer w = rawRequest(callId, peer, ITestPeer::iid, kEcho);
  const std::u16string text(units, u'x');
  w.text(text.data(), text.size(), false);
  return w.finish();
}

std::uint64_t createPeer(RawConnection& c, std::uint64_t* factoryOid = nullptr) {
  return rawCreate(c, CLSID_TestPeer, ITestPeer::iid, factoryOid);
}

int connectTo(const std::string& path) {
  HRESULT hr;
  return automation::connectUnix(path, hr);
}

std::string endpointBeside(const std::string& link) {
  return link.substr(0, link.rfind('/') + 1) + "hostile-" + std::to_string(getpid()) + ".sock";
}

// Waits, answering nothing, until the server closes one of the connections or the hold
// limit passes, so that a test can see how the server serves others meanwhile.
void holdUntilServerCloses(const std::vector<std::unique_ptr<RawConnection>>& connections) {
  std::vector<pollfd> fds;
  for (const auto& c : connections) fds.push_back({c->fd(), POLLIN, 0});
  const auto until = Clock::now() + std::chrono::milliseconds(kHoldLimitMs);
  while (Clock::now() < until) {
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents && !connections[i]->fill()) return;
  }
}

int recurse(const std::string& link, int limit, int connectionCount) {
  const std::string endpoint = endpointBeside(link);
  HRESULT hr;
  const int listener = automation::listenUnix(endpoint, hr);
  if (listener < 0 || connectionCount < 1) return std::puts("setup failed"), 2;
  std::vector<std::unique_ptr<RawConnection>> mains;  // connections to the server
  std::vector<std::uint64_t> peers;                  // the test peer object of each
  for (int i = 0; i < connectionCount; ++i) {
    mains.push_back(std::make_unique<RawConnection>(connectTo(link)));
    peers.push_back(createPeer(*mains.back()));
    if (peers.back() == 0) return std::puts("setup failed"), 2;
  }
  const ObjectRef callback{endpoint, kOwnObject, IPeerCallback::iid};
  std::uint32_t nextCall = 10;
  std::size_t driven = 0;
  std::vector<int> depths(mains.size(), 1);  // how deep the latest call of each connection is
  auto callBack = [&] {
    Writer w = rawRequest(nextCall++, peers[driven], ITestPeer::iid, kCallBack);
    w.objectRef(&callback);
    w.i32(depths[driven]);
    return mains[driven]->send(w.finish());
  };
  callBack();
  std::vector<std::unique_ptr<RawConnection>> back;  // connections the server made to this peer
  const char* outcome = "stalled";
  for (bool going = true; going;) {
    std::vector<pollfd> fds{{mains[driven]->fd(), POLLIN, 0}, {listener, POLLIN, 0}};
    for (const auto& b : back) fds.push_back({b->fd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), kPatienceMs) <= 0) break;
    const std::size_t polledBack = back.size();  // a connection accepted now is polled next time
    if (fds[1].revents & POLLIN) {
      bool exhausted;
      if (const int fd = automation::acceptPeer(listener, exhausted); fd >= 0)
        back.push_back(std::make_unique<RawConnection>(fd));
    }
    Bytes body;
    for (std::size_t i = 0; i < polledBack && going; ++i) {
      if (!(fds[2 + i].revents & POLLIN) || !back[i]->fill()) continue;
      while (going && back[i]->take(body)) {
        Reader r(body.data(), body.size());
        const auto h = readRawHeader(r);
        r.u64();
        r.guid();
        const std::uint32_t method = r.u32();
        if (method == automation::kMethodAddRef) {
          back[i]->send(rawReply(h.callId, S_OK));
        } else if (method == kPing) {  // called back: call in again instead of answering
          if (++depths[driven] > limit) {
            outcome = "unlimited";
            going = false;
          } else {
            callBack();
          }
        }
      }
    }
    if (going && (fds[0].revents & (POLLIN | POLLHUP))) {
      if (!mains[driven]->fill()) {
        outcome = "gone";
        break;
      }
      while (going && mains[driven]->take(body)) {
        Reader r(body.data(), body.size());
        readRawHeader(r);
        if (r.i32() != RPC_E_CALL_REJECTED) continue;
        if (++driven < mains.size()) {
          callBack();
          continue;
        }
        std::string line = "rejected";
        for (int d : depths) line += " " + std::to_string(d);
        std::puts(line.c_str());
        std::fflush(stdout);
        holdUntilServerCloses(mains);
        unlink(endpoint.c_str());
        return 0;
      }
    }
  }
  std::puts(outcome);
  unlink(endpoint.c_str());
  return 1;
}

int flood(const std::string& link, int count, std::size_t units) {
  RawConnection main(connectTo(link));
  const std::uint64_t peer = createPeer(main);
  if (peer == 0) return std::puts("setup failed"), 2;
  bool closed = false;
  for (int i = 0; i < count && !closed; ++i)
    if (!main.send(echoRequest(100 + i, peer, units), 2000)) closed = errno == EPIPE || errno == ECONNRESET;
  // The server's end closing shows as a hang-up, though its replies lie unread.
  const auto until = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!closed && Clock::now() < until) {
    pollfd p{main.fd(), POLLRDHUP, 0};
    closed = poll(&p, 1, 100) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR));
  }
  std::puts(closed ? "closed" : "open");
  return 0;
}

int lateReader(const std::string& link, std::size_t units) {
  RawConnection main(connectTo(link));
  const std::uint64_t peer = createPeer(main);
  if (peer == 0) return std::puts("setup failed"), 2;
  if (!main.send(echoRequest(3, peer, units))) return std::puts("send failed"), 2;
  pollfd p{main.fd(), POLLIN, 0};
  if (poll(&p, 1, kPatienceMs) <= 0) return std::puts("no reply began"), 2;
  // The server is sending the large reply, which this peer does not read yet.
  if (!main.send(echoRequest(4, peer, 1))) return std::puts("send failed"), 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  bool first = false, second = false;
  Bytes body;
  while (!(first && second) && main.next(body, 5000)) {
    Reader r(body.data(), body.size());
    const auto h = readRawHeader(r);
    first |= h.callId == 3;
    second |= h.callId == 4;
  }
  std::puts(first && second ? "both" : "missing");
  return 0;
}

int stallConnect(const std::string& link) {
  const std::string endpoint = endpointBeside(link);
  HRESULT hr;
  const int listener = automation::listenUnix(endpoint, hr);
  if (listener < 0 || listen(listener, 0) != 0) return std::puts("setup failed"), 2;
  std::vector<int> queued;  // fills the listener's queue; nobody accepts them
  for (int i = 0; i < 64; ++i) {
    const int fd = automation::connectUnix(endpoint, hr);
    if (fd < 0) break;
    queued.push_back(fd);
  }
  RawConnection main(connectTo(link));
  const std::uint64_t peer = createPeer(main);
  if (hr != RPC_E_SERVERCALL_RETRYLATER || peer == 0) return std::puts("setup failed"), 2;
  const ObjectRef member{endpoint, kOwnObject, ICoCADMember::iid};
  Writer keep = rawRequest(3, peer, ITestPeer::iid, kKeep);
  keep.objectRef(&member);
  Bytes body;
  if (main.send(keep.finish()) && main.next(body)) {
    Reader r(body.data(), body.size());
    readRawHeader(r);
    std::printf("answered %08X\n", static_cast<unsigned>(r.i32()));
  } else {
    std::puts("unanswered");
  }
  for (int fd : queued) close(fd);
  close(listener);
  unlink(endpoint.c_str());
  return 0;
}

int guess(const std::string& link, int count) {
  RawConnection main(connectTo(link));
  std::uint64_t factory = 0;
  const std::uint64_t peer = createPeer(main, &factory);
  if (peer == 0) return std::puts("setup failed"), 2;
  std::vector<std::uint64_t> candidates;
  for (int i = 1; i <= count; ++i) {
    candidates.push_back(static_cast<std::uint64_t>(i));
    candidates.push_back(peer + static_cast<std::uint64_t>(i));
    candidates.push_back(peer - static_cast<std::uint64_t>(i));
  }
  int reached = 0;
  std::uint32_t callId = 10;
  for (const std::uint64_t oid : candidates) {
    if (oid == peer || oid == factory || oid == 0) continue;
    const Bytes frame = rawRequest(callId++, oid, IUnknown::iid, automation::kMethodAddRef).finish();
    Bytes body;
    if (!main.send(frame) || !main.next(body)) return std::puts("gone"), 1;
    Reader r(body.data(), body.size());
    readRawHeader(r);
    if (SUCCEEDED(r.i32())) ++reached;
  }
  std::printf("reached %d\n", reached);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1], link = argv[2];
  const auto number = [&](int i) { return argc > i ? std::strtol(argv[i], nullptr, 10) : 0; };
  int rc = 2;
  if (mode == "recurse") rc = recurse(link, static_cast<int>(number(3)), argc > 4 ? static_cast<int>(number(4)) : 1);
  if (mode == "flood") rc = flood(link, static_cast<int>(number(3)), static_cast<std::size_t>(number(4)));
  if (mode == "late-reader") rc = lateReader(link, static_cast<std::size_t>(number(3)));
  if (mode == "stall-connect") rc = stallConnect(link);
  if (mode == "guess") rc = guess(link, static_cast<int>(number(3)));
  std::fflush(stdout);
  return rc;
}
