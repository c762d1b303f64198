// Inside the Windows implementation: the exit code TerminateProcess gives a process this
// layer kills, which reap reads as the kill signal, as on POSIX.
#pragma once

#include <windows.h>

namespace ktsys {

inline constexpr UINT kKilledExitCode = 0xC000013A;  // what the platform gives a process ended by Ctrl-C

}  // namespace ktsys
