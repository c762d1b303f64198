// ISarnelProcessWatchdog: the process watchdog, which ends processes whose operations run
// past their time limit. Implemented outside the system; the adapter only calls it.
#pragma once

#include "platform/automation/interface.h"

// Each entry gives a number, a name, a help string and (type, name) parameters. The test compares
// all of these with the compiled library: on this IDispatch-based interface the numbers must be
// the dispatch ids, and the listed order fixes the vtable slots after IDispatch's seven. A pointer
// to LONG must be an out parameter, so ophandle and RegisterProcess's processhandle are returned
// to the caller.
#define KARVO_ISARNELPROCESSWATCHDOG_METHODS(M)                                                   \
  M(1, BeginOperation, "Notifies the process watchdog that an operation is beginning",            \
    (LONG, processhandle), (BSTR, name), (LONG, timetocomplete), (LONG, serializable),            \
    (LONG*, ophandle))                                                                            \
  M(2, EndOperation, "Ends an operation.  This must be the last operation passed to BeginOperation", \
    (LONG, processhandle), (LONG, ophandle))                                                      \
  M(3, RegisterProcess, "Registers a process to be watched", (BSTR, name), (LONG*, processhandle)) \
  M(4, UnregisterProcess, "Unregisters a process to be watched", (LONG, processhandle))           \
  M(5, RegisterChildProcess, "Registers a child process to be watched", (LONG, processhandle),    \
    (BSTR, childname))                                                                            \
  M(6, SuspendOperation, "method SuspendOperation", (LONG, processhandle))                        \
  M(7, ResumeOperation, "method ResumeOperation", (LONG, processhandle))

// The IID and the help string given here are what the compiled library must report for this
// interface.
AUTOMATION_INTERFACE(ISarnelProcessWatchdog, IDispatch, "49B1C50C-E6F3-4C3A-8EF8-8D169CB7A92C",
                     "ISarnelProcessWatchdog Interface", KARVO_ISARNELPROCESSWATCHDOG_METHODS)
