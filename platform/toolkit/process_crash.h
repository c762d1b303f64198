// How a CAD process crashes on purpose, for tests of what the kit and its
// callers do when the CAD process is gone.
#pragma once

namespace toolkit {

// Ends this process at once, as a crash does: no clean-up, no exit handlers,
// open connections torn down by the system, and an exit status that reads as a
// crash (ProcessControl::reap gives a negative value). Leaves no core file or
// crash report behind: POSIX ends it by SIGSEGV with core files turned off;
// Windows writes no core files, and ends it with the access-violation status
// without the platform's error dialog.
[[noreturn]] void crashThisProcess();

}  // namespace toolkit
