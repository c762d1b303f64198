// The server module: the count of locks that live adapter objects and client locks hold,
// and the shutdown monitor, which would end the message loop once the count has fallen
// to zero and stayed there for the idle time. The idle time is infinite, so the server
// and its CAD session stay for the next client until Exit or a kill ends the process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace karvo {

class ServerModule {
 public:
  // No idle time: the monitor never ends the loop.
  static constexpr std::optional<std::chrono::milliseconds> kIdleTime = std::nullopt;

  explicit ServerModule(std::optional<std::chrono::milliseconds> idleTime = kIdleTime) : idleTime_(idleTime) {}
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;

  // Callable from any thread.
  void lock();
  void unlock();
  long lockCount() const { return state_->locks.load(); }

  // Starts the monitor thread, which posts the quit message to mainThread once the
  // module has been unused for the idle time. The thread is detached: it may still be
  // waiting when the process ends.
  bool startMonitor(std::uint32_t mainThread);

 private:
  // What the monitor thread shares with the module; the thread keeps it alive, since it
  // may still be waiting when the module is gone.
  struct State {
    std::atomic<long> locks{0};
    std::atomic<bool> activity{false};
    std::mutex mutex;
    std::condition_variable event;  // with signalled: an auto-reset event
    bool signalled = false;

    void signal();
    // Waits for the event (forever without a limit); true when it was signalled.
    bool wait(std::optional<std::chrono::milliseconds> limit);
  };
  static void monitor(const std::shared_ptr<State>& state, std::optional<std::chrono::milliseconds> idleTime,
                      std::uint32_t mainThread);

  const std::optional<std::chrono::milliseconds> idleTime_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace karvo
