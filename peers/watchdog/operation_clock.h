// The running time of one operation: it counts only while the clock runs, so that an
// operation suspended by its process is not charged for the pause.
#pragma once

#include <chrono>
#include <optional>

namespace watchdog {

using Clock = std::chrono::steady_clock;

class OperationClock {
 public:
  // Starts counting at now, or stopped when running is false.
  OperationClock(Clock::time_point now, bool running);

  // Stopping a stopped clock and starting a running one change nothing.
  void stop(Clock::time_point now);
  void start(Clock::time_point now);

  Clock::duration elapsed(Clock::time_point now) const;

 private:
  Clock::duration counted_{};
  std::optional<Clock::time_point> runningSince_;
};

}  // namespace watchdog
