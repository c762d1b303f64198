// The watchdog's state: the registered processes, their child names and their running
// operations, and the enforcing of time limits. Every request names the process that
// makes it (from its connection, never from what it says), so that a process can
// register only itself and use only its own handles.
//
// Runs on one thread (the apartment's): requests and checks never overlap.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "peers/watchdog/child_search.h"
#include "peers/watchdog/event_log.h"
#include "peers/watchdog/operation_clock.h"
#include "peers/watchdog/process_tree.h"
#include "platform/automation/hresult.h"

namespace watchdog {

// Handles of registrations and of operations: positive, never given twice in the life of
// one watchdog.
using Handle = LONG;

// A registration refused because the watchdog had no descriptor left to hold the caller
// by (the system's "too many open files").
inline constexpr HRESULT kNoDescriptorLeft = makeHresult(0x80070004);

class Watchdog {
 public:
  Watchdog(ProcessTree& processes, EventLog& log) : processes_(processes), log_(log) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Registers the caller under name, which must be its executable's base name
  // (E_INVALIDARG otherwise, so that no process can have another one watched). A second
  // registration of one process gives a second handle; both stay valid, and share the
  // one pin of that process. kNoDescriptorLeft when the caller cannot be pinned or read
  // for want of a descriptor.
  HRESULT registerProcess(ProcessId caller, std::string_view name, Handle& handle);

  // The calls below refuse a handle registered by another process (E_ACCESSDENIED) and
  // an unknown one (E_INVALIDARG).

  // Drops the registration with its operations; nothing is killed.
  HRESULT unregisterProcess(ProcessId caller, Handle handle);
  // Adds an executable base name (non-empty) whose processes below the registered one
  // are killed with it.
  HRESULT registerChild(ProcessId caller, Handle handle, std::string_view childName);
  // Starts an operation inside those already running. A limit of 0 or less is none.
  HRESULT beginOperation(ProcessId caller, Handle handle, std::string_view name, LONG limitSeconds,
                         Clock::time_point now, Handle& op);
  // Ends op and every operation begun inside it; E_INVALIDARG when op is not running.
  HRESULT endOperation(ProcessId caller, Handle handle, Handle op);
  // Stops the clocks of the registration's operations (also of those begun while
  // suspended) until resume.
  HRESULT suspend(ProcessId caller, Handle handle, Clock::time_point now);
  HRESULT resume(ProcessId caller, Handle handle, Clock::time_point now);

  // Drops registrations whose process has ended, and kills the process (and its
  // registered children) of every registration with an operation past its limit.
  void check(Clock::time_point now);

  // True while any process is registered.
  bool watching() const { return !registrations_.empty(); }

 private:
  struct Operation {
    Handle handle;
    std::string name;
    LONG limitSeconds;
    OperationClock clock;
  };
  struct Registration {
    ProcessIdentity identity;
    // Shared by every registration of the process: a process that registers again
    // (a server, for every client it serves) holds no more descriptors than once. The
    // pin goes with the last of them, at the latest when the process has ended.
    std::shared_ptr<PinnedProcess> process;
    std::string executable;
    std::vector<std::string> children;
    std::vector<Operation> operations;  // innermost last
    bool suspended = false;
  };

  // The registration of handle when caller may use it; otherwise null, with the request
  // refused in the log and hr set.
  Registration* owned(ProcessId caller, Handle handle, std::string_view method, HRESULT& hr);
  HRESULT refuse(ProcessId caller, std::string_view method, std::string_view reason, HRESULT hr);
  // The pin of a registration of pid whose process still runs; null when there is none.
  std::shared_ptr<PinnedProcess> pinnedAlready(ProcessId pid);
  // The operation past its limit, innermost first; null when none is.
  static const Operation* overdue(const Registration& registration, Clock::time_point now);
  void kill(Registration& registration);

  ProcessTree& processes_;
  EventLog& log_;
  std::map<Handle, Registration> registrations_;
  std::int64_t lastHandle_ = 0;
  std::int64_t lastOperation_ = 0;
};

}  // namespace watchdog
