/*
 * Counts locks from any thread and, on a detached thread, waits for the count to stay at zero for
 * the idle time before posting WM_QUIT to the main thread. Each unlock that brings the count to
 * zero signals an auto-reset event built from a mutex, a condition variable and a flag.
 */
#include "karvo/karvo/server_module.h"

#include <thread>

#include "platform/automation/message_loop.h"

namespace karvo {

void ServerModule::lock() { ++state_->locks; }

void ServerModule::unlock() {
  if (--state_->locks == 0) {
    state_->activity = true;
    state_->signal();
  }
}

void ServerModule::State::signal() {
  {
    std::lock_guard guard(mutex);
    signalled = true;
  }
  event.notify_one();
}

bool ServerModule::State::wait(std::optional<std::chrono::milliseconds> limit) {
  std::unique_lock guard(mutex);
  if (limit)
    event.wait_for(guard, *limit, [this] { return signalled; });
  else
    event.wait(guard, [this] { return signalled; });
  const bool wasSignalled = signalled;
  signalled = false;  // auto-reset
  return wasSignalled;
}

void ServerModule::monitor(const std::shared_ptr<State>& state, std::optional<std::chrono::milliseconds> idleTime,
                           std::uint32_t mainThread) {
  // Nothing is timed until the count first falls to zero. With 100 ms idle time and one unlock to
  // zero, the timed wait runs out after 100 ms and the loop ends. A second fall to zero within
  // that time restarts the wait, and without a limit every wait ends signalled, so the loop never
  // ends.
  state->wait(std::nullopt);
  for (;;) {
    state->activity = false;
    if (state->wait(idleTime)) continue;  // used again meanwhile: wait once more
    if (!state->activity && state->locks == 0) break;
  }
  PostThreadMessageA(mainThread, WM_QUIT, 0, 0);
}

bool ServerModule::startMonitor(std::uint32_t mainThread) {
  try {
    // The thread holds its own reference to the shared state, so State outlives the module.
    std::thread([state = state_, idleTime = idleTime_, mainThread] { monitor(state, idleTime, mainThread); }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;  // no monitor: the server runs until it is ended otherwise
  }
}

}  // namespace karvo
