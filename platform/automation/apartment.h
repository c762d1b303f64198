// The single-threaded apartment of a thread: its endpoint, its connections to other
// apartments, the objects it exports, its class objects and its message queue.
//
// Everything here runs on the apartment's thread. Incoming calls run only there: in the
// message loop, and while the thread waits for the reply to a call of its own (so a call
// may come back in, re-entrantly, as in any single-threaded apartment). Only
// postMessage may be called from other threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation/channel.h"
#include "platform/automation/export_table.h"
#include "platform/automation/message_loop.h"
#include "platform/automation/unknown.h"
#include "platform/automation/wire.h"

namespace automation {

// Object ids whose local references a call holds until its reply has arrived, so that
// the receiver can take its own reference before the caller lets go.
class CallHolds {
 public:
  CallHolds() = default;
  CallHolds(const CallHolds&) = delete;
  CallHolds& operator=(const CallHolds&) = delete;
  ~CallHolds();
  void add(std::uint64_t oid) { oids_.push_back(oid); }

 private:
  std::vector<std::uint64_t> oids_;
};

// Incoming calls nest on the apartment thread: a call that calls out waits for its reply,
// and the calls that arrive meanwhile run on top of it. Two bounds hold; past either, a
// call is refused with RPC_E_CALL_REJECTED and nothing else changes.
//
// How many calls of one caller may be running at once: one caller is one incoming
// connection (the runtime keeps one connection per peer apartment), and its chain is the
// calls that came in over it and have not been answered yet. A peer that keeps calling
// back and never answers reaches this bound alone; the calls of other connections are
// still served. When calls nest across peers (A calls us, we call B, B calls us back),
// the call from B counts for B, never for A: each connection answers for the calls it
// sent itself. Counting for the outermost caller instead would refuse a client whose
// call merely arrived while another peer held the thread.
inline constexpr int kMaxNestedCallsPerCaller = 64;
// How many calls of all callers together may be running at once: the bound that protects
// the thread's stack from callers that each stay within theirs (several hostile peers, or
// one that opens many connections). A level costs the runtime about 1.5 KB of stack
// (3 KB with the address sanitizer) plus the frames of the method it runs; 256 levels
// leave 32 KB each in the 8 MiB a thread's stack has by default, and room for four
// callers at their own bound before the others are refused.
inline constexpr int kMaxNestedCallsOnThread = 256;
static_assert(kMaxNestedCallsOnThread > kMaxNestedCallsPerCaller,
              "one caller at its bound must leave room for the others");

class Apartment final : public MessageLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // The calling thread's apartment; null before CoInitialize.
  static Apartment* current();
  // Enters (or re-enters) the calling thread's apartment. Returns S_FALSE when it was
  // entered already.
  static HRESULT enter();
  // Leaves once; the last leave closes every connection and releases every export.
  static void leave();
  // Queues a message for the apartment of the given thread; callable from any thread.
  static bool postMessage(std::uint32_t threadId, const MSG& message);

  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() override;

  // The path other processes reach this apartment at, created on first need.
  HRESULT ensureEndpoint();
  const std::string& endpoint() const { return endpoint_; }

  // A connection to the apartment at endpoint, made when there is none yet. An endpoint
  // whose queue is full is tried again, serving incoming calls meanwhile, until the
  // connect time limit or the deadline, whichever comes first.
  HRESULT channelTo(const std::string& endpoint, std::shared_ptr<Channel>& out,
                    Clock::time_point deadline = Clock::time_point::max());

  // Starts a request frame: version, kind, a fresh call id, object, interface, method.
  std::uint32_t beginRequest(Writer& w, std::uint64_t oid, const IID& iid, std::uint32_t method);
  // Sends the request and pumps until its reply arrives (reply receives the body after
  // the call id) or the connection breaks (RPC_E_DISCONNECTED, at once). A call still
  // unanswered at the deadline gives RPC_E_TIMEOUT and closes the connection, whose
  // peer is stuck.
  HRESULT call(const std::shared_ptr<Channel>& channel, Writer& request, std::uint32_t callId,
               std::vector<std::uint8_t>& reply, Clock::time_point deadline = Clock::time_point::max());
  // Sends a release of count references on a remote object; no reply.
  void sendRelease(const std::shared_ptr<Channel>& channel, std::uint64_t oid, std::uint32_t count);

  // Turns an interface pointer into a reference for an outgoing call. A proxy passes on
  // the reference it stands for; a local object is exported and held in holds.
  HRESULT marshalIn(IUnknown* itf, const IID& iid, ObjectRef& out, CallHolds& holds);
  // Exports a local object with one reference owned by the peer of channel (a reply).
  HRESULT marshalOwned(IUnknown* itf, const IID& iid, Channel& channel, ObjectRef& out);
  // Writes a reply's HRESULT and the reference to itf (exported, owned by the peer of
  // channel) when hr is a success; releases itf, which may be null.
  void writeReference(HRESULT hr, IUnknown* itf, const IID& iid, Channel& channel, Writer& out);
  // Reads such a reply, received on via, into an interface pointer for riid.
  HRESULT readReference(Reader& body, const IID& riid, const std::shared_ptr<Channel>& via, void** out);
  // Turns a reference into an interface pointer (AddRef'd). An owned reference came in a
  // reply on via and is adopted; a borrowed one (an argument) takes a reference of its
  // own from the owning apartment first.
  HRESULT unmarshal(const ObjectRef& ref, bool owned, const std::shared_ptr<Channel>& via, void** out);

  ExportTable& exports() { return exports_; }

  // Class objects published for activation by other processes.
  HRESULT registerClassObject(const CLSID& clsid, IUnknown* factory, std::uint32_t& cookie);
  HRESULT revokeClassObject(std::uint32_t cookie);
  // The class object this apartment publishes for clsid, asked for riid; false if none.
  bool localClassObject(const CLSID& clsid, const IID& riid, void** object);

  // MessageLoop
  bool pump(int timeoutMs) override;
  bool getMessage(MSG& message) override;

  std::uint32_t threadId() const { return threadId_; }

  // The process whose call is running on this thread now (the innermost one, when calls
  // nest), from the credentials of its connection; 0 outside an incoming call.
  int callerProcessId() const;

 private:
  Apartment();

  struct Incoming {
    std::shared_ptr<Channel> channel;
    std::vector<std::uint8_t> body;
  };

  void pollOnce(int timeoutMs);
  void acceptAll();
  void flushBeforeClosing();
  void readChannel(const std::shared_ptr<Channel>& channel);
  void dropChannel(const std::shared_ptr<Channel>& channel);
  void processIncoming();
  void dispatchRequest(const std::shared_ptr<Channel>& channel, const std::vector<std::uint8_t>& body);
  bool dispatchSpecial(const std::shared_ptr<Channel>& channel, std::uint64_t oid, const IID& iid,
                       std::uint32_t method, Reader& in, Writer& out);
  bool takePosted(MSG& message);
  void signalReady();

  std::uint32_t threadId_;
  int initCount_ = 0;
  int wakeFd_ = -1;
  int listenFd_ = -1;
  int readyFd_ = -1;  // activation handshake with the process that started this server
  int nestedCalls_ = 0;  // incoming calls running on this thread now
  // How many of them came over each connection; a connection with none has no entry.
  // A connection stays alive while a call of it runs, so its address names it.
  std::unordered_map<const Channel*, int> nestedByCaller_;
  Channel* caller_ = nullptr;  // the connection of the innermost of them
  // Accepting pauses while the process has no descriptor to spare.
  Clock::time_point acceptPausedUntil_{};
  std::string endpoint_;
  std::string runtimeDir_;  // where endpoint_ and the class links are

  std::vector<std::shared_ptr<Channel>> channels_;
  // Kept between polls to spare allocations on every call.
  std::vector<pollfd> pollFds_;
  std::vector<std::shared_ptr<Channel>> polled_;
  std::unordered_map<std::string, std::shared_ptr<Channel>> byEndpoint_;
  std::deque<Incoming> incoming_;
  std::unordered_map<std::uint32_t, const Channel*> pending_;  // calls awaiting a reply, by call id
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> replies_;
  std::uint32_t nextCallId_ = 1;
  ExportTable exports_;

  struct ClassEntry {
    CLSID clsid;
    ComPtr<IUnknown> factory;
  };
  std::unordered_map<std::uint32_t, ClassEntry> classes_;
  std::uint32_t nextCookie_ = 1;

  std::mutex postedMutex_;
  std::deque<MSG> posted_;

  friend struct ApartmentAccess;
};

}  // namespace automation
