// An adapter's link to its watchdog: the watchdog a client handed over, the adapter's
// registration with it, and the beginning of operations on it. When that watchdog can
// no longer be reached (its process has gone), a new one is activated and registered in
// its place, so that no operation runs unguarded once a watchdog was set.
#pragma once

#include <string>

#include "karvo/interfaces/process_watchdog.h"
#include "platform/automation/object.h"

namespace karvo {

class WatchdogLink {
 public:
  // An operation as begun: the watchdog it was begun on and the handles it ends with.
  struct Begun {
    automation::ComPtr<ISarnelProcessWatchdog> watchdog;
    LONG processHandle = 0;
    LONG operationHandle = 0;
  };
  enum class Frame {
    kNone,       // no watchdog was ever set: the work runs without a frame
    kBegun,      // begun (the watchdog's own answer to it is not looked at)
    kUnguarded,  // the watchdog was unreachable and none could replace it
  };

  WatchdogLink() = default;
  WatchdogLink(const WatchdogLink&) = delete;
  WatchdogLink& operator=(const WatchdogLink&) = delete;

  // Keeps watchdog (replacing any earlier one) and registers this process with it
  // under executableName, the base name of its executable, with the CAD process
  // "xtop.exe" as its child. E_FAIL when watchdog is null, or when RegisterProcess or
  // RegisterChildProcess fails (RegisterChildProcess is then not called when
  // RegisterProcess failed); the watchdog is kept all the same.
  HRESULT set(ISarnelProcessWatchdog* watchdog, const std::string& executableName);

  // Begins an operation with its name and time limit. When the watchdog answers that it
  // cannot be reached, a new watchdog object is activated as a local server, this
  // process registered with it as set does, and the operation begun there.
  Frame begin(const char* name, LONG limit, Begun& begun);

  // True when the latest begin found no watchdog to begin on.
  bool unguarded() const { return unguarded_; }

 private:
  // A new watchdog in place of one that cannot be reached; the old one is kept unless
  // the new one took the registration.
  HRESULT replace();

  automation::ComPtr<ISarnelProcessWatchdog> watchdog_;
  LONG processHandle_ = 0;
  std::string executableName_;
  bool unguarded_ = false;
};

}  // namespace karvo
