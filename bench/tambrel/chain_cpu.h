// CPU time the processes of the chain have used, read from /proc while they run: the
// time every thread of a process ran on a CPU (schedstat, exact), the part of it spent
// in the kernel (stat, in clock ticks), and how the core the benchmark is pinned to spent its time (/proc/stat). Two
// readings around a stretch of a run tell which process the stretch was spent in, how much other work took the core,
// and how long the core stood idle while the chain was blocked (on the disk, in a sleep).
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct NamedProcess {
  pid_t pid = 0;
  std::string name;
};

struct ProcessCpu {
  double running = 0;  // seconds on a CPU
  double user = 0;     // of them in the program, in whole clock ticks
  double kernel = 0;   // of them in the kernel, in whole clock ticks
};

// The CPU time so far of each process, by name (processes of one name add up). A
// process that has gone counts nothing.
std::map<std::string, ProcessCpu> cpuTimes(const std::vector<NamedProcess>& processes);

struct CoreTime {
  double busy = 0;  // seconds the core ran anything
  double idle = 0;  // seconds it stood idle, waits for the disk included
};

// The time so far of the one core this process may run on; nothing when it may run on
// more than one.
std::optional<CoreTime> pinnedCoreTime();

// Everything at one moment of a run.
struct CpuSnapshot {
  double at = 0;  // seconds of a steady clock
  std::map<std::string, ProcessCpu> processes;
  std::optional<CoreTime> core;
};

CpuSnapshot cpuSnapshot(const std::vector<NamedProcess>& processes);

}  // namespace bench
