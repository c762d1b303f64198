/*
 * Runs each thread's single-threaded apartment: a counted enter and leave, a process-wide table by
 * thread id that lets other threads post messages, and a Unix-socket endpoint created on first
 * need. pollOnce waits on the wake eventfd, the listener and every channel. readChannel stores
 * replies by call id in replies_ and queues requests and releases in incoming_, and
 * processIncoming runs one queued item at a time. The loop runs in the message loop and while call
 * waits for its own reply, so calls can nest. References a peer holds are counted per channel in
 * heldByPeer and go back to exports_ when the peer releases them or its channel is dropped. Class
 * objects are published as symlinks to the endpoint, and every file created is also listed for
 * removal at exit.
 */
#include "platform/automation/apartment.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/automation/class_factory.h"
#include "platform/automation/interface_info.h"
#include "platform/automation/proxy.h"
#include "platform/automation/runtime_settings.h"
#include "platform/automation/socket.h"

namespace automation {

namespace {

// Set by enter and cleared by leave only after the apartment is deleted.
thread_local Apartment* tCurrent = nullptr;

// Apartments by thread id, for messages posted from other threads.
std::mutex& registryMutex() {
  // Never destroyed, so the lock and the table stay valid for calls made while static objects are
  // being destroyed at exit.
  static auto* m = new std::mutex();
  return *m;
}
std::unordered_map<std::uint32_t, Apartment*>& apartmentsByThread() {
  static auto* table = new std::unordered_map<std::uint32_t, Apartment*>();
  return *table;
}

// Removes endpoints left by processes that were killed, so the directory does not fill.
void sweepStaleEndpoints(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  // A file is removed only when endpointOwner names a process and kill reports ESRCH; a process
  // that exists but cannot be signalled (EPERM) keeps its endpoint.
  while (dirent* e = readdir(d)) {
    const pid_t pid = endpointOwner(e->d_name);
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) unlink((dir + "/" + e->d_name).c_str());
  }
  closedir(d);
}

// Files to remove when the process ends without leaving its apartment (an exit from a
// method, say): its endpoint and the class links that point at it.
std::mutex& exitCleanupMutex() {
  static auto* m = new std::mutex();
  return *m;
}
std::vector<std::string>& exitCleanupFiles() {
  static auto* files = new std::vector<std::string>();
  return *files;
}
void removeOnExit(const std::string& path) {
  // The function-local static installs the exit handler once, on the first call, with thread-safe
  // initialisation.
  static const bool installed = [] {
    std::atexit([] {
      std::lock_guard lock(exitCleanupMutex());
      for (const auto& f : exitCleanupFiles()) unlink(f.c_str());
    });
    return true;
  }();
  (void)installed;
  std::lock_guard lock(exitCleanupMutex());
  exitCleanupFiles().push_back(path);
}
void forgetOnExit(const std::string& path) {
  std::lock_guard lock(exitCleanupMutex());
  auto& files = exitCleanupFiles();
  // Removes every equal entry, so a path listed twice (the same class registered twice) is
  // forgotten entirely by one call.
  std::erase(files, path);
}

void writeHeader(Writer& w, FrameKind kind) {
  // Two header bytes; readChannel checks body[0] against kWireVersion and reads the kind from
  // body[1].
  w.u8(kWireVersion);
  w.u8(static_cast<std::uint8_t>(kind));
}

// How long accepting rests when the process has no descriptor to spare.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// How often an endpoint whose queue is full is tried again.
constexpr int kConnectRetryMs = 10;
// How long a closing apartment waits for peers to take what it still has to send.
constexpr auto kClosingFlushLimit = std::chrono::milliseconds(1000);

// Clamped to [0, INT_MAX] for poll: 250 ms left gives 250, and a time 5 ms past gives 0.
int millisecondsUntil(Apartment::Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Apartment::Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

// A server that activation started writes to a log named after it and its process id.
// The starting client removes the log if it stayed empty, but only while the client
// lives; a server that outlives its client removes its own at its end.
void removeOwnLogIfEmpty() {
  // Flushed first so that output still buffered counts in the file's size.
  std::fflush(stdout);
  std::fflush(stderr);
  std::error_code error;
  const std::string path = std::filesystem::read_symlink("/proc/self/fd/1", error).string();
  if (error) return;
  const std::string suffix = "." + std::to_string(getpid()) + ".log";
  // For process 4321 the suffix is ".4321.log", so only a stdout redirected to a name like
  // "server.4321.log" qualifies.
  if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) return;
  struct stat out {}, named{};
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode) || out.st_size != 0) return;
  // The same device and inode prove the name still refers to our stdout, so a file that has
  // replaced it under that name is left alone.
  if (stat(path.c_str(), &named) == 0 && named.st_dev == out.st_dev && named.st_ino == out.st_ino)
    unlink(path.c_str());
}

}  // namespace

CallHolds::~CallHolds() {
  // Without a current apartment nothing is released; its exports were cleared when it was
  // destroyed.
  if (Apartment* a = Apartment::current())
    for (auto oid : oids_) a->exports().release(oid, 1);
}

Apartment* Apartment::current() { return tCurrent; }

HRESULT Apartment::enter() {
  if (tCurrent) {
    // Nested enters are only counted: two enters and one leave keep the apartment alive.
    tCurrent->initCount_++;
    return S_FALSE;
  }
  // The interfaces are registered before the first apartment exists, so their proxies and stubs
  // can be found by any call it makes.
  registerClassFactoryInterface();
  registerUnknownInterface();
  tCurrent = new Apartment();
  tCurrent->initCount_ = 1;
  std::lock_guard lock(registryMutex());
  apartmentsByThread()[tCurrent->threadId_] = tCurrent;
  return S_OK;
}

void Apartment::leave() {
  Apartment* a = tCurrent;
  if (!a || --a->initCount_ > 0) return;
  {
    // Removed from the table before deletion. postMessage holds the same mutex while it uses the
    // apartment, so it can never reach one that is being destroyed.
    std::lock_guard lock(registryMutex());
    apartmentsByThread().erase(a->threadId_);
  }
  delete a;  // stays current while it releases what it holds
  tCurrent = nullptr;
}

bool Apartment::postMessage(std::uint32_t threadId, const MSG& message) {
  // The lock is held across both the push and the eventfd write, so leave cannot delete the
  // apartment between them.
  std::lock_guard lock(registryMutex());
  const auto it = apartmentsByThread().find(threadId);
  if (it == apartmentsByThread().end()) return false;
  Apartment* a = it->second;
  {
    std::lock_guard posted(a->postedMutex_);
    a->posted_.push_back(message);
  }
  const std::uint64_t one = 1;
  // The message is already queued, so a false from this write still leaves it to be taken. The
  // eventfd counter wakes pollOnce, which drains it.
  return write(a->wakeFd_, &one, sizeof one) == sizeof one;
}

Apartment::Apartment() : threadId_(GetCurrentThreadId()) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The variable is set only for servers that activation starts. Values such as "0" or text (atoi
  // gives 0) are rejected, so the standard descriptors are never used as the handshake socket.
  if (const char* ready = std::getenv(kReadyFdVariable)) {
    // The handshake socket must not leak into programs this server starts in turn.
    readyFd_ = std::atoi(ready);
    if (readyFd_ <= 2 || fcntl(readyFd_, F_SETFD, FD_CLOEXEC) != 0) readyFd_ = -1;
    // Removed so that programs this server starts do not inherit the variable.
    unsetenv(kReadyFdVariable);
    static std::once_flag removal;
    std::call_once(removal, [] { std::atexit(removeOwnLogIfEmpty); });
  }
}

Apartment::~Apartment() {
  // Class links go first, so new clients stop finding this endpoint before the connections close.
  for (auto& [cookie, entry] : classes_) {
    const std::string link = classLinkPath(runtimeDir_, entry.clsid);
    unlink(link.c_str());
    forgetOnExit(link);
  }
  classes_.clear();
  // Output still queued gets up to kClosingFlushLimit to leave. Clearing exports_ afterwards may
  // run object destructors while this apartment is still current.
  flushBeforeClosing();
  for (auto& c : channels_) c->close();
  channels_.clear();
  byEndpoint_.clear();
  incoming_.clear();
  exports_.clear();
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(endpoint_.c_str());
    forgetOnExit(endpoint_);
  }
  if (readyFd_ >= 0) close(readyFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

HRESULT Apartment::ensureEndpoint() {
  // The endpoint is idempotent once created. The stale sweep runs only when one is actually being
  // created.
  if (listenFd_ >= 0) return S_OK;
  std::string dir;
  if (HRESULT hr = runtimeDirectory(dir); FAILED(hr)) return hr;
  sweepStaleEndpoints(dir);
  const std::string path = endpointPath(dir, getpid());
  HRESULT hr;
  listenFd_ = listenUnix(path, hr);
  if (listenFd_ < 0) return hr;
  endpoint_ = path;
  runtimeDir_ = dir;
  removeOnExit(path);
  return S_OK;
}

HRESULT Apartment::channelTo(const std::string& endpoint, std::shared_ptr<Channel>& out,
                             Clock::time_point deadline) {
  // The limit is fixed on the first refusal: with connectTimeoutMs 5000 and the deadline 2 s away,
  // retries stop after 2 s with RPC_S_SERVER_UNAVAILABLE.
  std::optional<Clock::time_point> limit;
  for (;;) {
    // Looked up again after each wait: a call served meanwhile may have connected.
    if (const auto it = byEndpoint_.find(endpoint); it != byEndpoint_.end() && it->second->isOpen()) {
      out = it->second;
      return S_OK;
    }
    HRESULT hr;
    // Any error other than a full queue is returned at once. Accepted channels have an empty
    // endpoint, so only connections made here are found in byEndpoint_.
    const int fd = connectUnix(endpoint, hr);
    if (fd >= 0) {
      out = std::make_shared<Channel>(fd, endpoint);
      channels_.push_back(out);
      byEndpoint_[endpoint] = out;
      return S_OK;
    }
    if (hr != RPC_E_SERVERCALL_RETRYLATER) return hr;
    if (!limit) limit = std::min(deadline, Clock::now() + std::chrono::milliseconds(connectTimeoutMs()));
    if (Clock::now() >= *limit) return RPC_S_SERVER_UNAVAILABLE;
    // The peer does not take connections now; the others are served while it is tried again.
    if (!incoming_.empty())
      processIncoming();
    else
      pollOnce(std::min(kConnectRetryMs, millisecondsUntil(*limit)));
  }
}

std::uint32_t Apartment::beginRequest(Writer& w, std::uint64_t oid, const IID& iid, std::uint32_t method) {
  const std::uint32_t callId = nextCallId_++;
  // Call id 0 is skipped on wrap: after 0xFFFFFFFF the next id is 1.
  if (nextCallId_ == 0) nextCallId_ = 1;
  writeHeader(w, FrameKind::Request);
  w.u32(callId);
  w.u64(oid);
  w.guid(iid);
  w.u32(method);
  return callId;
}

HRESULT Apartment::call(const std::shared_ptr<Channel>& channel, Writer& request, std::uint32_t callId,
                        std::vector<std::uint8_t>& reply, Clock::time_point deadline) {
  if (!channel->isOpen() || !channel->send(request.finish())) {
    dropChannel(channel);
    return RPC_E_DISCONNECTED;
  }
  // Recording the channel first lets readChannel accept this reply only from the peer that was
  // asked.
  pending_[callId] = channel.get();
  for (;;) {
    // Checked in order: the reply, then a broken connection, then queued incoming calls (which may
    // nest and finish other waits), then a poll. Each incoming call runs before the thread blocks
    // again.
    if (const auto it = replies_.find(callId); it != replies_.end()) {
      reply = std::move(it->second);
      replies_.erase(it);
      pending_.erase(callId);
      return S_OK;
    }
    if (!channel->isOpen()) {
      pending_.erase(callId);
      return RPC_E_DISCONNECTED;
    }
    if (!incoming_.empty()) {
      processIncoming();
      continue;
    }
    int waitMs = -1;
    // With no deadline the poll blocks until something arrives.
    if (deadline != Clock::time_point::max()) {
      waitMs = millisecondsUntil(deadline);
      if (waitMs == 0) {
        // A reply after this would answer nobody: the connection goes with the call.
        pending_.erase(callId);
        dropChannel(channel);
        return RPC_E_TIMEOUT;
      }
    }
    pollOnce(waitMs);
  }
}

void Apartment::sendRelease(const std::shared_ptr<Channel>& channel, std::uint64_t oid, std::uint32_t count) {
  // A release on a closed channel is dropped. A failed send drops the channel, which also returns
  // what that peer held here.
  if (!channel->isOpen()) return;
  Writer w;
  writeHeader(w, FrameKind::Release);
  w.u64(oid);
  w.u32(count);
  if (!channel->send(w.finish())) dropChannel(channel);
}

HRESULT Apartment::marshalIn(IUnknown* itf, const IID& iid, ObjectRef& out, CallHolds& holds) {
  IProxyIdentity* proxy = nullptr;
  // A proxy passes on its remote reference with iid replaced, and nothing is exported.
  if (SUCCEEDED(itf->QueryInterface(IProxyIdentity::iid, reinterpret_cast<void**>(&proxy))) && proxy) {
    out = proxy->remote().ref();
    out.iid = iid;
    proxy->Release();
    return S_OK;
  }
  if (HRESULT hr = ensureEndpoint(); FAILED(hr)) return hr;
  const std::uint64_t oid = exports_.addRef(itf);
  // An oid of 0 means exports_ did not accept the object.
  if (oid == 0) return E_NOINTERFACE;
  holds.add(oid);
  out = ObjectRef{endpoint_, oid, iid};
  return S_OK;
}

HRESULT Apartment::marshalOwned(IUnknown* itf, const IID& iid, Channel& channel, ObjectRef& out) {
  if (HRESULT hr = ensureEndpoint(); FAILED(hr)) return hr;
  const std::uint64_t oid = exports_.addRef(itf);
  if (oid == 0) return E_NOINTERFACE;
  // The peer's count is what its later Release frames may give back, and what dropChannel returns
  // for it.
  channel.heldByPeer[oid]++;
  out = ObjectRef{endpoint_, oid, iid};
  return S_OK;
}

HRESULT Apartment::unmarshal(const ObjectRef& ref, bool owned, const std::shared_ptr<Channel>& via, void** out) {
  *out = nullptr;
  // A reference to this apartment's own endpoint resolves to the exported object itself, without a
  // proxy or a round trip.
  if (!endpoint_.empty() && ref.endpoint == endpoint_) {
    IUnknown* local = exports_.find(ref.oid);
    return local ? local->QueryInterface(ref.iid, out) : CO_E_OBJNOTCONNECTED;
  }
  const InterfaceEntry* entry = findInterface(ref.iid);
  std::shared_ptr<Channel> channel = via;
  if (!owned) {
    if (!entry) return E_NOINTERFACE;
    if (HRESULT hr = channelTo(ref.endpoint, channel); FAILED(hr)) return hr;
    // The sender holds the object only until its call returns: take a reference of our
    // own before going on.
    Writer w;
    // The AddRef runs on the owning apartment, which counts the new reference under our channel.
    // The proxy's remote object then owns it.
    const std::uint32_t callId = beginRequest(w, ref.oid, ref.iid, kMethodAddRef);
    std::vector<std::uint8_t> reply;
    if (HRESULT hr = call(channel, w, callId, reply); FAILED(hr)) return hr;
    Reader r(reply.data(), reply.size());
    const HRESULT added = r.i32();
    if (r.failed()) return RPC_E_INVALID_DATA;
    if (FAILED(added)) return added;
  }
  auto remote = std::make_shared<RemoteObject>(channel, ref);
  if (!entry) return E_NOINTERFACE;  // the reference is released with remote
  *out = entry->makeProxy(std::move(remote));
  return S_OK;
}

void Apartment::writeReference(HRESULT hr, IUnknown* itf, const IID& iid, Channel& channel, Writer& out) {
  ObjectRef ref;
  // On success marshalOwned takes its own export reference, so the one in itf is released in every
  // case.
  if (SUCCEEDED(hr)) hr = itf && findInterface(iid) ? marshalOwned(itf, iid, channel, ref) : E_NOINTERFACE;
  if (itf) itf->Release();
  out.i32(hr);
  out.objectRef(SUCCEEDED(hr) ? &ref : nullptr);
}

HRESULT Apartment::readReference(Reader& body, const IID& riid, const std::shared_ptr<Channel>& via, void** out) {
  const HRESULT hr = body.i32();
  // A failure with nothing after it is a refusal such as RPC_E_CALL_REJECTED, which
  // dispatchRequest sends as a bare HRESULT.
  if (FAILED(hr) && body.atEnd() && !body.failed()) return hr;  // refused before the call ran
  ObjectRef ref;
  const bool present = body.objectRef(ref);
  if (body.failed() || !body.atEnd()) return RPC_E_INVALID_DATA;
  if (FAILED(hr)) return hr;
  // An owned reference names an object of the replying process, for the interface asked.
  if (!present || !(ref.iid == riid) || ref.endpoint != via->endpoint()) return RPC_E_INVALID_DATA;
  return unmarshal(ref, true, via, out);
}

HRESULT Apartment::registerClassObject(const CLSID& clsid, IUnknown* factory, std::uint32_t& cookie) {
  if (!factory) return E_INVALIDARG;
  if (HRESULT hr = ensureEndpoint(); FAILED(hr)) return hr;
  const std::string link = classLinkPath(runtimeDir_, clsid);
  // The temporary name carries the process id, so two servers publishing the same class do not
  // collide. Any leftover from an earlier run is removed first.
  const std::string temp = link + "." + std::to_string(getpid());
  unlink(temp.c_str());
  // Published by rename, so a client sees either the old link or the new one.
  if (symlink(endpoint_.c_str(), temp.c_str()) != 0) return hresultFromErrno(errno);
  // rename replaces a link another server may hold; the last one to register wins.
  if (rename(temp.c_str(), link.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return hresultFromErrno(error);
  }
  removeOnExit(link);
  cookie = nextCookie_++;
  classes_[cookie] = ClassEntry{clsid, ComPtr<IUnknown>(factory)};
  // Each registration sends one ready byte to the starting client while the handshake socket is
  // still open.
  signalReady();
  return S_OK;
}

HRESULT Apartment::revokeClassObject(std::uint32_t cookie) {
  const auto it = classes_.find(cookie);
  if (it == classes_.end()) return E_INVALIDARG;
  const std::string link = classLinkPath(runtimeDir_, it->second.clsid);
  char target[4096];
  // readlink does not NUL-terminate, so the target is built from n bytes. The link is removed only
  // while it still points at this endpoint, so a link another server has taken over is kept.
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == endpoint_) unlink(link.c_str());
  forgetOnExit(link);
  classes_.erase(it);
  return S_OK;
}

bool Apartment::localClassObject(const CLSID& clsid, const IID& riid, void** object) {
  for (auto& [cookie, entry] : classes_)
    if (entry.clsid == clsid) return SUCCEEDED(entry.factory->QueryInterface(riid, object));
  return false;
}

void Apartment::signalReady() {
  if (readyFd_ < 0) return;
  const char byte = 'R';
  if (::send(readyFd_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
    close(readyFd_);
    readyFd_ = -1;
  }
}

int Apartment::callerProcessId() const { return caller_ ? caller_->peerProcessId() : 0; }

bool Apartment::takePosted(MSG& message) {
  // Locked because postMessage pushes from other threads.
  std::lock_guard lock(postedMutex_);
  if (posted_.empty()) return false;
  message = posted_.front();
  posted_.pop_front();
  return true;
}

bool Apartment::pump(int timeoutMs) {
  // At most one queued item runs per call, and true means one ran. A timeout of 0 only checks for
  // input.
  if (!incoming_.empty()) {
    processIncoming();
    return true;
  }
  pollOnce(timeoutMs);
  if (incoming_.empty()) return false;
  processIncoming();
  return true;
}

bool Apartment::getMessage(MSG& message) {
  for (;;) {
    // Posted messages come first. WM_QUIT is still copied into message, but getMessage returns
    // false for it.
    if (takePosted(message)) return message.message != WM_QUIT;
    if (!incoming_.empty())
      processIncoming();
    else
      pollOnce(-1);
  }
}

void Apartment::pollOnce(int timeoutMs) {
  pollFds_.clear();
  // Slot 0 is the wake eventfd and slot 1 the listener when there is one. Channels start at first.
  pollFds_.push_back({wakeFd_, POLLIN, 0});
  if (listenFd_ >= 0) {
    // While accepting rests, the listener is left out (poll skips a negative descriptor).
    const bool accepting = Clock::now() >= acceptPausedUntil_;
    if (!accepting) {
      // At least 1 ms, so a pause with less than a millisecond left cannot become a zero timeout
      // and spin. With timeout -1 and 40 ms of pause left, the poll waits 40 ms.
      const int pauseMs = std::max(1, millisecondsUntil(acceptPausedUntil_));
      timeoutMs = timeoutMs < 0 ? pauseMs : std::min(timeoutMs, pauseMs);
    }
    pollFds_.push_back({accepting ? listenFd_ : -1, POLLIN, 0});
  }
  const std::size_t first = pollFds_.size();
  // Reading may dispatch nothing, but dropping a channel changes the list: poll a copy.
  std::vector<std::shared_ptr<Channel>> polled = std::move(polled_);
  polled.assign(channels_.begin(), channels_.end());
  for (const auto& c : polled)
    pollFds_.push_back({c->fd(), static_cast<short>(c->wantsWrite() ? POLLIN | POLLOUT : POLLIN), 0});
  if (poll(pollFds_.data(), pollFds_.size(), timeoutMs) > 0) {
    if (pollFds_[0].revents & POLLIN) {
      std::uint64_t count;
      // The eventfd is nonblocking, so the drain ends at EAGAIN.
      while (read(wakeFd_, &count, sizeof count) > 0) {
      }
    }
    // While accepting rests, the slot's descriptor is -1 and its revents stays 0.
    if (listenFd_ >= 0 && (pollFds_[1].revents & POLLIN)) acceptAll();
    for (std::size_t i = 0; i < polled.size(); ++i) {
      const short events = pollFds_[first + i].revents;
      if (!events) continue;
      // A failed flush drops the channel, and its reading is skipped. Any other event, including
      // POLLHUP and POLLERR, goes to readChannel, which sees the closure through receive.
      if ((events & POLLOUT) && !polled[i]->flush()) {
        dropChannel(polled[i]);
        continue;
      }
      if (events & ~POLLOUT) readChannel(polled[i]);
    }
  }
  polled.clear();
  polled_ = std::move(polled);
}

void Apartment::acceptAll() {
  bool exhausted = false;
  // Accepted channels get an empty endpoint, so outgoing calls never reuse them.
  for (int fd; (fd = acceptPeer(listenFd_, exhausted)) >= 0;) channels_.push_back(std::make_shared<Channel>(fd, ""));
  // The waiting peer stays queued; waking at once for it again would only spin.
  if (exhausted) acceptPausedUntil_ = Clock::now() + kAcceptPause;
}

void Apartment::flushBeforeClosing() {
  const auto until = Clock::now() + kClosingFlushLimit;
  std::vector<pollfd> fds;
  std::vector<Channel*> waiting;
  for (;;) {
    fds.clear();
    waiting.clear();
    for (const auto& c : channels_) {
      if (!c->isOpen() || !c->wantsWrite()) continue;
      fds.push_back({c->fd(), POLLOUT, 0});
      waiting.push_back(c.get());
    }
    const int left = millisecondsUntil(until);
    // The loop ends when nothing waits to be written, the total limit has passed, or poll times
    // out or fails. Flush failures are ignored at this stage.
    if (fds.empty() || left == 0 || poll(fds.data(), fds.size(), left) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents) waiting[i]->flush();
  }
}

void Apartment::readChannel(const std::shared_ptr<Channel>& channel) {
  std::vector<std::vector<std::uint8_t>> frames;
  // Frames that arrived before a closure are still handled; the drop comes after them.
  const bool open = channel->receive(frames);
  for (auto& body : frames) {
    // A malformed frame closes the channel, and the frames after it are discarded.
    if (body.size() < 2 || body[0] != kWireVersion) {
      channel->close();
      break;
    }
    const auto kind = static_cast<FrameKind>(body[1]);
    if (kind == FrameKind::Reply) {
      Reader r(body.data() + 2, body.size() - 2);
      const std::uint32_t callId = r.u32();
      if (r.failed()) {
        channel->close();
        break;
      }
      // Only the peer that was asked may answer, and only once.
      const auto pending = pending_.find(callId);
      if (pending == pending_.end() || pending->second != channel.get() || replies_.count(callId)) {
        channel->close();
        break;
      }
      // The stored body starts after 2 header bytes and the 4-byte call id: a 10-byte frame stores
      // 4 bytes.
      replies_[callId] = std::vector<std::uint8_t>(body.begin() + 6, body.end());
    } else if (kind == FrameKind::Request || kind == FrameKind::Release) {
      // Requests and releases are only queued here; they run from processIncoming at the points
      // where the thread pumps.
      incoming_.push_back(Incoming{channel, std::move(body)});
    } else {
      channel->close();
      break;
    }
  }
  if (!open || !channel->isOpen()) dropChannel(channel);
}

void Apartment::dropChannel(const std::shared_ptr<Channel>& channel) {
  channel->close();
  std::erase(channels_, channel);
  std::erase_if(byEndpoint_, [&](const auto& kv) { return kv.second == channel; });
  // What the peer held goes with it; releasing may run destructors that make calls.
  auto held = std::move(channel->heldByPeer);
  channel->heldByPeer.clear();
  for (auto [oid, count] : held) exports_.release(oid, count);
}

void Apartment::processIncoming() {
  Incoming item = std::move(incoming_.front());
  incoming_.pop_front();
  const auto& body = item.body;
  if (!item.channel->isOpen()) return;  // its peer has gone; nobody waits for the answer
  // body[1] is in range because readChannel queued only bodies of at least 2 bytes.
  if (static_cast<FrameKind>(body[1]) == FrameKind::Release) {
    Reader r(body.data() + 2, body.size() - 2);
    const std::uint64_t oid = r.u64();
    const std::uint32_t count = r.u32();
    auto held = item.channel->heldByPeer.find(oid);
    // For example, a peer holding 3 references to an oid may release 2, leaving 1. Releasing 4
    // drops its channel.
    if (r.failed() || !r.atEnd() || held == item.channel->heldByPeer.end() || held->second < count) {
      dropChannel(item.channel);  // a peer may release only what it holds
      return;
    }
    if ((held->second -= count) == 0) item.channel->heldByPeer.erase(held);
    exports_.release(oid, count);
    return;
  }
  dispatchRequest(item.channel, body);
}

void Apartment::dispatchRequest(const std::shared_ptr<Channel>& channel, const std::vector<std::uint8_t>& body) {
  Reader in(body.data() + 2, body.size() - 2);
  const std::uint32_t callId = in.u32();
  const std::uint64_t oid = in.u64();
  const IID iid = in.guid();
  const std::uint32_t method = in.u32();
  if (in.failed()) {
    dropChannel(channel);
    return;
  }
  Writer out;
  writeHeader(out, FrameKind::Reply);
  out.u32(callId);
  const auto chain = nestedByCaller_.find(channel.get());
  // Only calls that came over this connection count toward its own bound.
  const int callerDepth = chain == nestedByCaller_.end() ? 0 : chain->second;
  // Checked before counting the new call: with 256 calls already running on the thread, or 64 from
  // this connection, the next call gets a bare RPC_E_CALL_REJECTED.
  if (nestedCalls_ >= kMaxNestedCallsOnThread || callerDepth >= kMaxNestedCallsPerCaller) {
    // A failure may come without the call's out values; every caller reads it so.
    out.i32(RPC_E_CALL_REJECTED);
    if (channel->isOpen() && !channel->send(out.finish())) dropChannel(channel);
    return;
  }
  ++nestedCalls_;
  ++nestedByCaller_[channel.get()];
  // caller_ names this connection for callerProcessId. The guard restores it and both counts on
  // every return path.
  Channel* const outerCaller = std::exchange(caller_, channel.get());
  struct LeaveNesting {
    Apartment& apartment;
    const Channel* channel;
    Channel* outerCaller;
    ~LeaveNesting() {
      --apartment.nestedCalls_;
      if (const auto it = apartment.nestedByCaller_.find(channel); --it->second == 0)
        apartment.nestedByCaller_.erase(it);
      apartment.caller_ = outerCaller;
    }
  } leave{*this, channel.get(), outerCaller};
  bool wellFormed = true;
  if (oid == 0 || method >= kMethodQueryInterface) {
    wellFormed = dispatchSpecial(channel, oid, iid, method, in, out);
  } else {
    IUnknown* object = exports_.find(oid);
    const InterfaceEntry* entry = findInterface(iid);
    const StubFunction stub = entry ? entry->findStub(method) : nullptr;
    void* itf = nullptr;
    // An object can be called only over a connection that holds a reference to it, so a peer
    // cannot reach oids it was never given.
    if (!object || !channel->heldByPeer.count(oid)) {
      out.i32(CO_E_OBJNOTCONNECTED);
    } else if (!stub || FAILED(object->QueryInterface(iid, &itf))) {
      out.i32(stub ? E_NOINTERFACE : RPC_E_INVALID_DATA);
    } else {
      // Keep the object alive through the call, even if the caller lets go meanwhile.
      const ComPtr<IUnknown> keep(object);
      // A stub that returns false has found malformed arguments; the channel is then dropped
      // without a reply.
      wellFormed = stub(itf, in, out, *channel);
      static_cast<IUnknown*>(itf)->Release();
    }
  }
  if (!wellFormed) {
    dropChannel(channel);
    return;
  }
  // The method may have dropped the channel meanwhile, so the reply goes out only if it is still
  // open.
  if (channel->isOpen() && !channel->send(out.finish())) dropChannel(channel);
}

bool Apartment::dispatchSpecial(const std::shared_ptr<Channel>& channel, std::uint64_t oid, const IID& iid,
                                std::uint32_t method, Reader& in, Writer& out) {
  // The body must be exactly one CLSID. Any connection may ask, since no held reference is needed
  // for this request.
  if (oid == 0 && method == kMethodGetClassObject) {
    const CLSID clsid = in.guid();
    if (in.failed() || !in.atEnd()) return false;
    for (auto& [cookie, entry] : classes_) {
      if (!(entry.clsid == clsid)) continue;
      void* itf = nullptr;
      const HRESULT hr = entry.factory->QueryInterface(iid, &itf);
      writeReference(hr, static_cast<IUnknown*>(itf), iid, *channel, out);
      return true;
    }
    // An unknown class gets CLASS_E_CLASSNOTAVAILABLE and a null reference.
    writeReference(CLASS_E_CLASSNOTAVAILABLE, nullptr, iid, *channel, out);
    return true;
  }
  IUnknown* object = exports_.find(oid);
  // Only the object's existence is checked here, not a held reference. A borrowed reference from
  // an argument is how unmarshal takes its own.
  if (method == kMethodAddRef) {
    if (!in.atEnd()) return false;
    if (!object) {
      out.i32(CO_E_OBJNOTCONNECTED);
      return true;
    }
    exports_.addRef(oid);
    channel->heldByPeer[oid]++;
    out.i32(S_OK);
    return true;
  }
  if (method == kMethodQueryInterface) {
    const IID wanted = in.guid();
    if (in.failed() || !in.atEnd()) return false;
    HRESULT hr = CO_E_OBJNOTCONNECTED;
    void* itf = nullptr;
    if (object && channel->heldByPeer.count(oid))
      hr = findInterface(wanted) ? object->QueryInterface(wanted, &itf) : E_NOINTERFACE;
    writeReference(hr, static_cast<IUnknown*>(itf), wanted, *channel, out);
    return true;
  }
  // A false return makes dispatchRequest drop the channel without a reply.
  return false;
}

}  // namespace automation
