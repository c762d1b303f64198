#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/toolkit/process_crash.h"

namespace toolkit {
namespace {

constexpr int kCrashSignal = SIGSEGV;
// What a shell reports for a process ended by that signal; only reached if the
// signal was somehow not fatal.
constexpr int kCrashExitCode = 128 + kCrashSignal;

}  // namespace

void crashThisProcess() {
  rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  ::signal(kCrashSignal, SIG_DFL);
  ::raise(kCrashSignal);
  ::_exit(kCrashExitCode);
}

}  // namespace toolkit
