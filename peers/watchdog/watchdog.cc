/*
 * Implements the watchdog's requests and its periodic check. Every request on a handle first goes
 * through owned, which drops a registration whose process has ended and refuses a handle of
 * another caller, with each refusal logged through refuse. registerProcess pins the caller before
 * reading its facts, reusing a live pin of the same process id, and checks its users and
 * executable before taking a handle from a counter. A registration's operations nest in a vector,
 * innermost last: endOperation trims back to the one ended, and suspend and resume stop and start
 * their clocks. check walks every registration, dropping ended ones and killing, then dropping,
 * any with an overdue operation.
 */
#include "peers/watchdog/watchdog.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace watchdog {
namespace {

// Handles run from 1 to this value, so each one given is positive and fits a Handle.
constexpr std::int64_t kLastHandle = std::numeric_limits<Handle>::max();

// The next handle of a counter; none once every positive handle has been given.
bool nextHandle(std::int64_t& last, Handle& handle) {
  // Example: with last at max minus one the call gives max; the next call finds last equal to max
  // and fails with handle untouched, so no handle repeats.
  if (last >= kLastHandle) return false;
  handle = static_cast<Handle>(++last);
  return true;
}

}  // namespace

HRESULT Watchdog::refuse(ProcessId caller, std::string_view method, std::string_view reason, HRESULT hr) {
  log_.refused(caller, method, reason);
  return hr;
}

std::shared_ptr<PinnedProcess> Watchdog::pinnedAlready(ProcessId pid) {
  // While the pinned process runs, its id is nobody else's.
  for (auto& [handle, registration] : registrations_)
    if (registration.identity.pid == pid && !registration.process->hasEnded()) return registration.process;
  return nullptr;
}

HRESULT Watchdog::registerProcess(ProcessId caller, std::string_view name, Handle& handle) {
  constexpr std::string_view kMethod = "RegisterProcess";
  // A caller id of 0 or less is one the platform could not tell; the watchdog's own id is refused
  // so it never pins or kills itself.
  if (caller <= 0 || caller == processes_.self()) return refuse(caller, kMethod, "no calling process", E_ACCESSDENIED);
  // Pinned before it is looked at, so that what is checked is what may be killed later.
  LookupError error = LookupError::kNone;
  std::shared_ptr<PinnedProcess> process = pinnedAlready(caller);
  // error is set only by pin or describe, so after a reused pin it stays kNone unless describe
  // fails.
  if (!process) process = processes_.pin(caller, error);
  // describe runs only once the caller is pinned; when pin fails, facts stays empty and error
  // holds pin's reason.
  const std::optional<ProcessFacts> facts = process ? processes_.describe(caller, error) : std::nullopt;
  // Without a descriptor the caller can be neither held nor read, though it may well
  // run: it is not watched, and must learn why.
  if (!facts && error == LookupError::kNoDescriptor)
    return refuse(caller, kMethod, "out of descriptors", kNoDescriptorLeft);
  // Any other failure without facts is answered as a caller that has ended.
  if (!facts) return refuse(caller, kMethod, "caller has ended", E_INVALIDARG);
  const UserId user = processes_.currentUser();
  // Both the real and the effective user must be the watchdog's own.
  if (facts->realUser != user || facts->effectiveUser != user)
    return refuse(caller, kMethod, "caller runs as another user", E_ACCESSDENIED);
  // An empty executable is refused even when name is empty too.
  if (facts->executable.empty() || facts->executable != name)
    return refuse(caller, kMethod, "name is not the caller's executable", E_INVALIDARG);
  // On failure nothing is stored; a pin made just now is released with process, while a reused one
  // stays with its registrations.
  if (!nextHandle(lastHandle_, handle)) return refuse(caller, kMethod, "out of handles", E_FAIL);
  Registration& registration = registrations_[handle];
  registration.identity = {caller, facts->startTime};
  registration.process = std::move(process);
  registration.executable = facts->executable;
  log_.registered(caller, handle, registration.executable);
  return S_OK;
}

Watchdog::Registration* Watchdog::owned(ProcessId caller, Handle handle, std::string_view method, HRESULT& hr) {
  const auto it = registrations_.find(handle);
  // An ended registration is erased here and then refused below as an unknown handle, not as
  // another process's.
  if (it != registrations_.end() && it->second.process->hasEnded()) {
    // Its process id may already be another process's: the handle dies with its process.
    log_.gone(handle);
    registrations_.erase(it);
  } else if (it != registrations_.end()) {
    if (it->second.identity.pid == caller) return &it->second;
    hr = refuse(caller, method, "handle of another process", E_ACCESSDENIED);
    return nullptr;
  }
  hr = refuse(caller, method, "unknown handle", E_INVALIDARG);
  return nullptr;
}

HRESULT Watchdog::unregisterProcess(ProcessId caller, Handle handle) {
  HRESULT hr = S_OK;
  if (!owned(caller, handle, "UnregisterProcess", hr)) return hr;
  // The shared pin is released only when the last registration of that process is gone.
  registrations_.erase(handle);
  log_.unregistered(handle);
  return S_OK;
}

HRESULT Watchdog::registerChild(ProcessId caller, Handle handle, std::string_view childName) {
  constexpr std::string_view kMethod = "RegisterChildProcess";
  HRESULT hr = S_OK;
  Registration* registration = owned(caller, handle, kMethod, hr);
  if (!registration) return hr;
  if (childName.empty()) return refuse(caller, kMethod, "empty child name", E_INVALIDARG);
  auto& children = registration->children;
  // A repeated name is kept once, though each call is still logged.
  if (std::find(children.begin(), children.end(), childName) == children.end()) children.emplace_back(childName);
  log_.childAdded(handle, childName);
  return S_OK;
}

HRESULT Watchdog::beginOperation(ProcessId caller, Handle handle, std::string_view name, LONG limitSeconds,
                                 Clock::time_point now, Handle& op) {
  constexpr std::string_view kMethod = "BeginOperation";
  HRESULT hr = S_OK;
  Registration* registration = owned(caller, handle, kMethod, hr);
  if (!registration) return hr;
  // Operation handles come from their own counter, so they are unique across all registrations; a
  // first operation gets 1 even under handle 5.
  if (!nextHandle(lastOperation_, op)) return refuse(caller, kMethod, "out of handles", E_FAIL);
  registration->operations.push_back(
      Operation{op, std::string(name), limitSeconds, OperationClock(now, !registration->suspended)});
  log_.began(handle, op, name, limitSeconds);
  return S_OK;
}

HRESULT Watchdog::endOperation(ProcessId caller, Handle handle, Handle op) {
  constexpr std::string_view kMethod = "EndOperation";
  HRESULT hr = S_OK;
  Registration* registration = owned(caller, handle, kMethod, hr);
  if (!registration) return hr;
  auto& operations = registration->operations;
  const auto it = std::find_if(operations.begin(), operations.end(), [op](const Operation& o) { return o.handle == op; });
  if (it == operations.end()) return refuse(caller, kMethod, "unknown operation", E_INVALIDARG);
  // Those begun inside it end with it, innermost first.
  const auto depth = static_cast<std::size_t>(it - operations.begin());
  while (operations.size() > depth) {
    log_.ended(handle, operations.back().handle);
    operations.pop_back();
  }
  return S_OK;
}

HRESULT Watchdog::suspend(ProcessId caller, Handle handle, Clock::time_point now) {
  HRESULT hr = S_OK;
  Registration* registration = owned(caller, handle, "SuspendOperation", hr);
  if (!registration) return hr;
  registration->suspended = true;
  for (Operation& operation : registration->operations) operation.clock.stop(now);
  log_.suspended(handle);
  return S_OK;
}

HRESULT Watchdog::resume(ProcessId caller, Handle handle, Clock::time_point now) {
  HRESULT hr = S_OK;
  Registration* registration = owned(caller, handle, "ResumeOperation", hr);
  if (!registration) return hr;
  registration->suspended = false;
  for (Operation& operation : registration->operations) operation.clock.start(now);
  log_.resumed(handle);
  return S_OK;
}

const Watchdog::Operation* Watchdog::overdue(const Registration& registration, Clock::time_point now) {
  // Searched from the innermost, so the reported operation is the deepest overdue one. Example: a
  // limit of 10 is not past at exactly 10 seconds elapsed, only after.
  for (auto it = registration.operations.rbegin(); it != registration.operations.rend(); ++it) {
    if (it->limitSeconds > 0 && it->clock.elapsed(now) > std::chrono::seconds(it->limitSeconds)) return &*it;
  }
  return nullptr;
}

void Watchdog::kill(Registration& registration) {
  // Stopped first, so that it starts no child between the search and the kill.
  registration.process->stop();
  std::vector<FoundProcess> children =
      pinDescendantsNamed(processes_, registration.identity, registration.children, processes_.currentUser());
  // The children first: while the stopped process still holds their connections, none
  // of them ends by itself before it is killed and recorded.
  for (FoundProcess& child : children)
    if (child.process->kill()) log_.killed(child.process->pid(), child.executable);
  // A kill is logged only when kill reports it done.
  if (registration.process->kill()) log_.killed(registration.identity.pid, registration.executable);
}

void Watchdog::check(Clock::time_point now) {
  for (auto it = registrations_.begin(); it != registrations_.end();) {
    Registration& registration = it->second;
    if (registration.process->hasEnded()) {
      log_.gone(it->first);
      // erase returns the next entry, so the walk goes on without skipping one.
      it = registrations_.erase(it);
    } else if (const Operation* operation = overdue(registration, now)) {
      log_.expired(it->first, operation->handle, operation->name);
      kill(registration);
      it = registrations_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace watchdog
