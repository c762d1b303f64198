// The object clients hold: ISarnelProcessWatchdog over the server's one Watchdog. Every
// object of the server shares it, so handles mean the same whichever object a client
// uses. Each call is made on behalf of the process at the other end of its connection.
// Calls may arrive on several threads at once (on Windows); each holds the server's lock
// while it uses the Watchdog, as the serving loop does while it checks.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "karvo/interfaces/process_watchdog.h"
#include "peers/watchdog/watchdog.h"
#include "platform/automation/object.h"

namespace watchdog {

class WatchdogObject final : public automation::Implements<ISarnelProcessWatchdog> {
 public:
  // REQUIRES: watchdog and lock outlive the object.
  WatchdogObject(Watchdog& watchdog, std::mutex& lock) : watchdog_(watchdog), lock_(lock) { ++live_; }
  ~WatchdogObject() override { --live_; }

  // How many objects this process holds: the server lingers while any is alive.
  static std::size_t liveCount() { return live_; }

  HRESULT BeginOperation(LONG processhandle, BSTR name, LONG timetocomplete, LONG serializable,
                         LONG* ophandle) override;
  HRESULT EndOperation(LONG processhandle, LONG ophandle) override;
  HRESULT RegisterProcess(BSTR name, LONG* processhandle) override;
  HRESULT UnregisterProcess(LONG processhandle) override;
  HRESULT RegisterChildProcess(LONG processhandle, BSTR childname) override;
  HRESULT SuspendOperation(LONG processhandle) override;
  HRESULT ResumeOperation(LONG processhandle) override;

 private:
  static inline std::atomic<std::size_t> live_{0};
  Watchdog& watchdog_;
  std::mutex& lock_;
};

}  // namespace watchdog
