// tambrel run as a user runs it, from its installation directory, watched from outside:
// when chosen lines of its console arrive, how long the whole run took and its peak
// memory. The run inherits the benchmark's CPU affinity, and so does every process it
// starts.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/tambrel/tambrel_installation.h"

namespace bench {

struct ConsoleMark {
  double seconds = 0;  // since the launch, when the benchmark read the line
  std::string line;
};

struct TambrelRun {
  int status = -1;                 // exit status, or 128 + the signal that ended it
  double seconds = 0;              // from the launch to the end
  std::vector<ConsoleMark> marks;  // the watched lines, in order
  // VmHWM read when it stopped on its way out, its memory still there; -1 when not
  // asked for or not possible (no permission to trace it). Not ru_maxrss: a process
  // started by posix_spawn inherits in it the peak of the benchmark that started it.
  long exitHwmKb = -1;
  long sampledHwmKb = -1;  // the last VmHWM read while it ran; -1 when not sampled

  // The time of the first (or last) mark whose line starts with prefix; throws when
  // there is none.
  double first(std::string_view prefix) const;
  double last(std::string_view prefix) const;
  bool has(std::string_view line) const;
};

struct WatchOptions {
  std::vector<std::string> prefixes;  // console lines that make a mark
  // How often VmHWM is read while tambrel runs; zero: never.
  std::chrono::milliseconds hwmInterval{0};
  // Stops tambrel as it exits (ptrace, exit events and the signals it gets only) to read
  // its VmHWM; the end is then noticed up to one poll later, so not for timed runs.
  bool peakAtExit = false;
  // Called as a marked line arrives, while tambrel goes on.
  std::function<void(const std::string& line, pid_t tambrel)> onMark;
  // A run still going then has hung: it is killed and the call throws.
  std::chrono::seconds limit{600};
};

// Runs tambrel of the build (no arguments) in the installation directory, with the
// installation's TMPDIR, standard input from /dev/null and standard error into the
// installation's errors file, to its end.
TambrelRun runTambrel(const TambrelInstallation& installation, const WatchOptions& options);

// The environment of this process with TMPDIR replaced, for a child.
std::vector<std::string> environmentWithTempDir(const std::string& tempDir);

}  // namespace bench
