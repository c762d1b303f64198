#include "peers/watchdog/watchdog_object.h"

#include "common/text.h"
#include "platform/automation/call_context.h"

namespace watchdog {
namespace {

// The process whose call is running; 0 for a call from this process itself (or one the
// platform cannot tell), which the watchdog refuses.
ProcessId caller() { return automation::callerProcessId(); }

std::string narrow(BSTR text) { return common::toNarrow(automation::textOf(text)); }

}  // namespace

HRESULT WatchdogObject::RegisterProcess(BSTR name, LONG* processhandle) {
  const std::lock_guard<std::mutex> held(lock_);
  if (!processhandle) return E_POINTER;
  *processhandle = 0;
  return watchdog_.registerProcess(caller(), narrow(name), *processhandle);
}

HRESULT WatchdogObject::UnregisterProcess(LONG processhandle) {
  const std::lock_guard<std::mutex> held(lock_);
  return watchdog_.unregisterProcess(caller(), processhandle);
}

HRESULT WatchdogObject::RegisterChildProcess(LONG processhandle, BSTR childname) {
  const std::lock_guard<std::mutex> held(lock_);
  return watchdog_.registerChild(caller(), processhandle, narrow(childname));
}

// Operations are kept in order whether or not the client calls them serializable; the
// flag asks for nothing this watchdog would do differently.
HRESULT WatchdogObject::BeginOperation(LONG processhandle, BSTR name, LONG timetocomplete, LONG serializable,
                                       LONG* ophandle) {
  const std::lock_guard<std::mutex> held(lock_);
  if (!ophandle) return E_POINTER;
  *ophandle = 0;
  return watchdog_.beginOperation(caller(), processhandle, narrow(name), timetocomplete, Clock::now(), *ophandle);
}

HRESULT WatchdogObject::EndOperation(LONG processhandle, LONG ophandle) {
  const std::lock_guard<std::mutex> held(lock_);
  return watchdog_.endOperation(caller(), processhandle, ophandle);
}

HRESULT WatchdogObject::SuspendOperation(LONG processhandle) {
  const std::lock_guard<std::mutex> held(lock_);
  return watchdog_.suspend(caller(), processhandle, Clock::now());
}

HRESULT WatchdogObject::ResumeOperation(LONG processhandle) {
  const std::lock_guard<std::mutex> held(lock_);
  return watchdog_.resume(caller(), processhandle, Clock::now());
}

}  // namespace watchdog
