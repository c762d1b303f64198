// The caller of a call on the platform's COM: the local RPC connection the call came in
// on knows its client process, on the thread that runs the call.
#include "platform/automation/call_context.h"

#include <rpc.h>
#include <rpcdcep.h>

#include "platform/automation/windows/com_headers.h"

namespace automation {

HRESULT enterCallerAwareApartment() { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

int callerProcessId() {
  unsigned long pid = 0;
  if (I_RpcBindingInqLocalClientPID(nullptr, &pid) != RPC_S_OK) return 0;
  return pid == GetCurrentProcessId() ? 0 : static_cast<int>(pid);
}

}  // namespace automation
