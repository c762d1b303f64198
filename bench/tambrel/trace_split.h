// Splits the system-call trace of a process tree (strace -f -Y -yy -xx: each line starts
// with the process id and the process name) into files of sends, one for each sender in
// each phase of the run, and learns which process owns each socket inode. A call that
// strace cut in two because another process ran between is joined first.
#pragma once

#include <array>
#include <map>
#include <string>

namespace bench {

enum Phase { kStartPhase, kModelsPhase, kEndPhase, kPhaseCount };

struct SplitTrace {
  // Socket inode -> the name of the process that used it as its own end.
  std::map<unsigned long, std::string> ownerOf;
  // For each phase: sender name -> file of its sends (one call a line, no prefix).
  std::array<std::map<std::string, std::string>, kPhaseCount> sendFiles;
};

// The phases change when the process named console writes to its standard output a
// text holding first (the models begin) and then last (they end). The send files go
// into dir.
SplitTrace splitTrace(const std::string& traceFile, const std::string& dir, const std::string& console,
                      const std::string& first, const std::string& last);

}  // namespace bench
