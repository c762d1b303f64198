// Who is calling: for a server that acts on behalf of the process that made the call it
// is running, never on behalf of a process the caller names.
#pragma once

#include "platform/automation/hresult.h"

namespace automation {

// Enters the apartment of a server that needs to know its callers. On Linux that is the
// single-threaded apartment, whose connections carry the caller's credentials. On
// Windows it is the multithreaded apartment: only there does a call run on the thread
// that received it, where the platform knows the calling process; calls may then run on
// several threads at once, so the server serialises what they share.
HRESULT enterCallerAwareApartment();

// The process that made the call running on this thread; 0 outside a call from another
// process, or when the platform cannot tell.
int callerProcessId();

}  // namespace automation
