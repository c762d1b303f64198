// The frame an adapter method puts around session work that can block: an operation
// with a name and a time limit, begun with the watchdog before the work and ended after
// it. Without a watchdog there is no frame.
#pragma once

#include "karvo/interfaces/process_watchdog.h"

namespace karvo {

class WatchdogOperation {
 public:
  // Begins the operation; the watchdog's answer is not looked at.
  WatchdogOperation(ISarnelProcessWatchdog* watchdog, LONG processHandle, const char* name, LONG limit);
  // Ends the operation unless it was ended or left open.
  ~WatchdogOperation();
  WatchdogOperation(const WatchdogOperation&) = delete;
  WatchdogOperation& operator=(const WatchdogOperation&) = delete;

  void end();
  // Leaves the operation running, so that the watchdog sees it run out.
  void leaveOpen() { open_ = false; }

 private:
  ISarnelProcessWatchdog* watchdog_;
  LONG processHandle_;
  LONG operationHandle_ = 0;
  bool open_ = false;
};

}  // namespace karvo
