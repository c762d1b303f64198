#include "platform/system/interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace ktsys {

namespace {

// Set by the handler (a thread of the platform's), read by the program.
std::atomic<int> firstRequest{0};
std::atomic<int> exitStatusAtOnce{1};

// Ctrl-C is the user's interrupt; Ctrl-Break, closing the console, logging off and
// shutting down ask the program to end.
BOOL WINAPI onStopRequest(DWORD event) {
  const int request = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  int none = 0;
  if (!firstRequest.compare_exchange_strong(none, request)) ExitProcess(static_cast<UINT>(exitStatusAtOnce.load()));
  return TRUE;
}

}  // namespace

void catchStopRequests(int immediateExitStatus) {
  exitStatusAtOnce = immediateExitStatus;
  SetConsoleCtrlHandler(onStopRequest, TRUE);
}

int stopRequest() { return firstRequest.load(); }

}  // namespace ktsys
