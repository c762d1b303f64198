// How long the trail executer waits for the CAD system, and how often it looks.
#pragma once

#include <chrono>

namespace tambrel {

inline constexpr std::chrono::milliseconds kAlreadyRunningLimit{100000};
inline constexpr std::chrono::milliseconds kAlreadyRunningStep{1000};
inline constexpr std::chrono::milliseconds kReplayLimit{100000};
inline constexpr std::chrono::milliseconds kReplayPollInterval{10};

struct WaitLimits {
  // A CAD process found before the start may take this long to end, looked for again
  // after every step; after that the block fails without starting anything.
  std::chrono::milliseconds alreadyRunningLimit = kAlreadyRunningLimit;
  std::chrono::milliseconds alreadyRunningStep = kAlreadyRunningStep;
  // From the start until the started program and every CAD process have ended; after
  // that the started program is killed and the block fails.
  std::chrono::milliseconds replayLimit = kReplayLimit;
  // How often the replay is looked at.
  std::chrono::milliseconds pollInterval = kReplayPollInterval;
};

}  // namespace tambrel
