// What the benchmark reads of other processes from /proc: their names, children,
// resident memory and sockets.
#pragma once

#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// The process name (/proc/<pid>/comm), empty when the process is gone.
std::string processName(pid_t pid);

// The first process among pids named name, or 0.
pid_t processNamed(const std::vector<pid_t>& pids, const std::string& name);

// A child of parent with that name, or 0.
pid_t childNamed(pid_t parent, const std::string& name);

// A field of /proc/<pid>/status in kB (VmRSS, VmHWM), or -1.
long statusKb(pid_t pid, const std::string& field);

// True when every thread of pid is traced (TracerPid set).
bool everyThreadTraced(pid_t pid);

// Inodes of the sockets the process has open (/proc/<pid>/fd links "socket:[N]").
std::set<unsigned long> socketInodes(pid_t pid);

}  // namespace bench
