// Launching and watching other programs, the POSIX way. One implementation
// (process_posix.cc); callers that need to test without real processes implement
// ProcessControl themselves.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/system_error.h"

namespace ktsys {

using ProcessId = int;

// What to start and how.
struct LaunchRequest {
  // Path of the program; a name without '/' is looked up in PATH.
  std::string program;
  // argv[1..]; argv[0] is the program as given.
  std::vector<std::string> arguments;
  // Working directory of the new process; empty keeps the caller's.
  std::string workingDirectory;
  // "NAME=value" entries that are added to, or replace in, the caller's
  // environment for the new process only.
  std::vector<std::string> environment;
  // Descriptors of the caller handed to the new process: {caller fd, fd number
  // in the new process}; a caller fd may be any descriptor, also one that another
  // pair names as its target. Every other descriptor the caller opened with
  // close-on-exec stays behind.
  std::vector<std::pair<int, int>> inheritedDescriptors;
  // Leave behind every descriptor above the highest target of
  // inheritedDescriptors (at least standard error), close-on-exec or not, so that
  // nothing the caller happened to inherit reaches the new process.
  bool closeOtherDescriptors = false;
  // Start the process as the leader of a new process group, so that it and
  // whatever it starts can be ended together (killGroup).
  bool ownProcessGroup = false;
};

// Splits a command line into words without a shell: words are separated by
// blanks or tabs; a double-quoted stretch belongs to the word it is in, blanks
// included, and the quotes are dropped (an unclosed quote runs to the end).
// Nothing else is special: no escapes, no variables, no globbing. Empty
// input, or input of blanks only, gives no words.
std::vector<std::string> splitCommandLine(std::string_view line);

// Base name of the executable a /proc/<pid>/exe link names, without the
// " (deleted)" mark the kernel adds for a replaced file.
std::string executableBaseName(std::string_view exeLinkTarget);

// Full path of this process's executable; empty when it cannot be read.
std::string executablePath();

// The id of this process.
ProcessId currentProcessId();

class ProcessControl {
 public:
  ProcessControl() = default;
  ProcessControl(const ProcessControl&) = delete;
  ProcessControl& operator=(const ProcessControl&) = delete;
  virtual ~ProcessControl() = default;

  // The platform's implementation, shared by the whole process.
  static ProcessControl& platform();

  // Starts request.program and sets pid. Fails (and starts nothing) when the
  // program cannot be executed or the working directory cannot be entered.
  // The caller owns the new child: it must reap it (reap) once it has ended.
  virtual SystemError launch(const LaunchRequest& request, ProcessId& pid) = 0;

  // True while the process exists and has not ended; a child that ended but
  // has not been reaped yet counts as ended.
  virtual bool isRunning(ProcessId pid) = 0;

  // Sends the kill signal to one process. A process that is gone is ignored.
  virtual void kill(ProcessId pid) = 0;

  // Sends the kill signal to every process of the group that `leader` leads.
  // REQUIRES: leader was launched with ownProcessGroup and has not been reaped
  // (after reaping, the group id may belong to someone else).
  virtual void killGroup(ProcessId leader) = 0;

  // Collects the exit status of a child of this process. With wait set, blocks
  // until the child ends; without, returns nothing while it still runs. Returns
  // the exit code (0 to 255), or minus the number of the signal that ended the
  // child (-9 for one killed), so that an exit code is never read as a signal;
  // nothing when pid is not a child (already reaped, or never ours).
  virtual std::optional<int> reap(ProcessId child, bool wait) = 0;

  // Waits up to `limit` for a child of this process to end, without collecting its
  // status (reap does that afterwards). Returns as soon as the child ends: true then,
  // and for a pid that is no child of ours (already reaped, or never ours); false when
  // the limit passed first.
  virtual bool waitForEnd(ProcessId child, std::chrono::milliseconds limit) = 0;

  // Every running process whose executable's base name equals name exactly
  // (case-sensitive). Processes whose executable cannot be read (another
  // user's, or ended) are skipped.
  virtual std::vector<ProcessId> findByName(std::string_view name) = 0;
};

}  // namespace ktsys
