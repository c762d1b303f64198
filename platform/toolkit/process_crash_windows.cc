#include <windows.h>

#include "platform/toolkit/process_crash.h"

namespace toolkit {

// Terminating itself with the status an access violation leaves is what a crash
// looks like to every observer, without the error-reporting dialog a real
// fault could bring up on a desktop and leave waiting for a user.
void crashThisProcess() {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
  ExitProcess(static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
}

}  // namespace toolkit
