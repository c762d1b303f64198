// The object clients hold: ISarnelProcessWatchdog over the server's one Watchdog. Every
// object of the server shares it, so handles mean the same whichever object a client
// uses. Each call is made on behalf of the process at the other end of its connection.
#pragma once

#include "karvo/interfaces/process_watchdog.h"
#include "peers/watchdog/watchdog.h"
#include "platform/automation/object.h"

namespace watchdog {

class WatchdogObject final : public automation::Implements<ISarnelProcessWatchdog> {
 public:
  // REQUIRES: watchdog outlives the object.
  explicit WatchdogObject(Watchdog& watchdog) : watchdog_(watchdog) {}

  HRESULT BeginOperation(LONG processhandle, BSTR name, LONG timetocomplete, LONG serializable,
                         LONG* ophandle) override;
  HRESULT EndOperation(LONG processhandle, LONG ophandle) override;
  HRESULT RegisterProcess(BSTR name, LONG* processhandle) override;
  HRESULT UnregisterProcess(LONG processhandle) override;
  HRESULT RegisterChildProcess(LONG processhandle, BSTR childname) override;
  HRESULT SuspendOperation(LONG processhandle) override;
  HRESULT ResumeOperation(LONG processhandle) override;

 private:
  Watchdog& watchdog_;
};

}  // namespace watchdog
