/*
 * Sums running time across pauses. counted_ holds the closed stretches, and runningSince_, while
 * set, marks the open one.
 */
#include "peers/watchdog/operation_clock.h"

namespace watchdog {

OperationClock::OperationClock(Clock::time_point now, bool running) {
  if (running) runningSince_ = now;
}

void OperationClock::stop(Clock::time_point now) {
  if (!runningSince_) return;
  counted_ += now - *runningSince_;
  runningSince_.reset();
}

void OperationClock::start(Clock::time_point now) {
  if (!runningSince_) runningSince_ = now;
}

// Example: 300 ms counted and running since 800 ms, read at 1000 ms, gives 300 + 200 = 500 ms.
Clock::duration OperationClock::elapsed(Clock::time_point now) const {
  return runningSince_ ? counted_ + (now - *runningSince_) : counted_;
}

}  // namespace watchdog
