#include "peers/watchdog/watchdog_object.h"

#include "common/text.h"
#include "platform/automation/apartment.h"

namespace watchdog {
namespace {

// The process whose call is running; 0 for a call from this process itself, which the
// watchdog refuses.
ProcessId caller() {
  const automation::Apartment* apartment = automation::Apartment::current();
  return apartment ? apartment->callerProcessId() : 0;
}

std::string narrow(BSTR text) { return common::toNarrow(automation::textOf(text)); }

}  // namespace

HRESULT WatchdogObject::RegisterProcess(BSTR name, LONG* processhandle) {
  if (!processhandle) return E_POINTER;
  *processhandle = 0;
  return watchdog_.registerProcess(caller(), narrow(name), *processhandle);
}

HRESULT WatchdogObject::UnregisterProcess(LONG processhandle) {
  return watchdog_.unregisterProcess(caller(), processhandle);
}

HRESULT WatchdogObject::RegisterChildProcess(LONG processhandle, BSTR childname) {
  return watchdog_.registerChild(caller(), processhandle, narrow(childname));
}

// Operations are kept in order whether or not the client calls them serializable; the
// flag asks for nothing this watchdog would do differently.
HRESULT WatchdogObject::BeginOperation(LONG processhandle, BSTR name, LONG timetocomplete, LONG serializable,
                                       LONG* ophandle) {
  if (!ophandle) return E_POINTER;
  *ophandle = 0;
  return watchdog_.beginOperation(caller(), processhandle, narrow(name), timetocomplete, Clock::now(), *ophandle);
}

HRESULT WatchdogObject::EndOperation(LONG processhandle, LONG ophandle) {
  return watchdog_.endOperation(caller(), processhandle, ophandle);
}

HRESULT WatchdogObject::SuspendOperation(LONG processhandle) {
  return watchdog_.suspend(caller(), processhandle, Clock::now());
}

HRESULT WatchdogObject::ResumeOperation(LONG processhandle) {
  return watchdog_.resume(caller(), processhandle, Clock::now());
}

}  // namespace watchdog
