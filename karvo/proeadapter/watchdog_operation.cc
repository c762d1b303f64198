#include "karvo/proeadapter/watchdog_operation.h"

#include "karvo/proeadapter/adapter_text.h"

namespace karvo {

WatchdogOperation::WatchdogOperation(ISarnelProcessWatchdog* watchdog, LONG processHandle, const char* name,
                                     LONG limit)
    : watchdog_(watchdog), processHandle_(processHandle) {
  if (!watchdog_) return;
  const automation::Bstr operationName = wideText(name);
  watchdog_->BeginOperation(processHandle_, operationName.get(), limit, 0, &operationHandle_);
  open_ = true;
}

WatchdogOperation::~WatchdogOperation() { end(); }

void WatchdogOperation::end() {
  if (!open_) return;
  open_ = false;
  watchdog_->EndOperation(processHandle_, operationHandle_);
}

}  // namespace karvo
