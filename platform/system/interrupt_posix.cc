#include "platform/system/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace ktsys {

namespace {

// Written by the handler only, read by the program: the async-signal-safe type.
volatile std::sig_atomic_t firstRequest = 0;
volatile std::sig_atomic_t exitStatusAtOnce = 1;

extern "C" void onStopRequest(int signal) {
  // _exit is async-signal-safe; nothing of the program (buffers, destructors) runs.
  if (firstRequest != 0) _exit(exitStatusAtOnce);
  firstRequest = signal;
}

}  // namespace

void catchStopRequests(int immediateExitStatus) {
  exitStatusAtOnce = immediateExitStatus;
  struct sigaction action {};
  action.sa_handler = onStopRequest;
  // Neither handler interrupts the other, so a request is never half noted.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // Reads and writes in progress go on; waits that return early are loops that look again.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int stopRequest() { return firstRequest; }

}  // namespace ktsys
