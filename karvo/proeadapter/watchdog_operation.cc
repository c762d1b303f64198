/*
 * Begins a watchdog operation when constructed and ends it at most once, through end or the
 * destructor, only when the begin succeeded.
 */
#include "karvo/proeadapter/watchdog_operation.h"

namespace karvo {

WatchdogOperation::WatchdogOperation(WatchdogLink& link, const char* name, LONG limit)
    : frame_(link.begin(name, limit, begun_)), open_(frame_ == WatchdogLink::Frame::kBegun) {}

WatchdogOperation::~WatchdogOperation() { end(); }

void WatchdogOperation::end() {
  if (!open_) return;
  // Cleared before the call, so a later end or the destructor never ends the operation twice.
  open_ = false;
  begun_.watchdog->EndOperation(begun_.processHandle, begun_.operationHandle);
}

}  // namespace karvo
