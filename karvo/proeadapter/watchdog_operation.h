// The frame an adapter method puts around session work that can block: an operation
// with a name and a time limit, begun with the watchdog before the work and ended after
// it. Without a watchdog there is no frame; with one that cannot be reached and cannot
// be replaced, the frame is unguarded and the work must not be done.
#pragma once

#include "karvo/proeadapter/watchdog_link.h"

namespace karvo {

class WatchdogOperation {
 public:
  // Begins the operation through link (see WatchdogLink::begin).
  WatchdogOperation(WatchdogLink& link, const char* name, LONG limit);
  // Ends the operation unless it was ended or left open.
  ~WatchdogOperation();
  WatchdogOperation(const WatchdogOperation&) = delete;
  WatchdogOperation& operator=(const WatchdogOperation&) = delete;

  // True when a watchdog was set but no watchdog could be reached to begin the
  // operation on: a hang of the work would not end. The caller fails before the work.
  bool unguarded() const { return frame_ == WatchdogLink::Frame::kUnguarded; }

  // Ends the operation on the watchdog it was begun on; the answer is not looked at.
  void end();
  // Leaves the operation running, so that the watchdog sees it run out.
  void leaveOpen() { open_ = false; }

 private:
  WatchdogLink::Begun begun_;  // before frame_, which fills it
  WatchdogLink::Frame frame_;
  bool open_ = false;
};

}  // namespace karvo
