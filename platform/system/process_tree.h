// What a watchdog needs to know about other processes and how it ends them: the facts
// of one process (/proc on Linux; the process list, the process's times and token on
// Windows), the processes of one executable name, and a pinned handle through which a
// signal reaches exactly the process that was pinned, never a later one that happens to
// get its id. Tests implement ProcessTree themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/process.h"

namespace ktsys {

using UserId = std::uint32_t;

// Why a process could not be described or pinned.
enum class LookupError {
  kNone,
  // It does not exist (any more), or cannot be read.
  kNoProcess,
  // This process has no file descriptor left (its own limit or the system's).
  kNoDescriptor,
};

struct ProcessFacts {
  ProcessId parent = 0;
  UserId realUser = 0;
  UserId effectiveUser = 0;
  // When it started (clock ticks after boot on Linux, the creation time on Windows):
  // with the id, it names one process for its whole life, so that a reused id is not
  // taken for the process that had it.
  std::uint64_t startTime = 0;
  // Base name of its executable; empty when that cannot be read.
  std::string executable;
};

// One process, held so that signals cannot reach another that reuses its id.
class PinnedProcess {
 public:
  PinnedProcess() = default;
  PinnedProcess(const PinnedProcess&) = delete;
  PinnedProcess& operator=(const PinnedProcess&) = delete;
  virtual ~PinnedProcess() = default;

  virtual ProcessId pid() const = 0;
  // True once it has ended (a zombie has ended).
  virtual bool hasEnded() = 0;
  // Stops it (it can start nothing more until it is killed). False when it has ended.
  virtual bool stop() = 0;
  // Sends it the kill signal. False when it had ended already.
  virtual bool kill() = 0;
};

class ProcessTree {
 public:
  ProcessTree() = default;
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;
  virtual ~ProcessTree() = default;

  // The platform's implementation, shared by the whole process.
  static ProcessTree& platform();

  // The facts of a running process; nothing when it does not exist or cannot be read,
  // with error saying which.
  virtual std::optional<ProcessFacts> describe(ProcessId pid, LookupError& error) = 0;
  std::optional<ProcessFacts> describe(ProcessId pid) {
    LookupError ignored = LookupError::kNone;
    return describe(pid, ignored);
  }
  // Running processes whose executable's base name is exactly name.
  virtual std::vector<ProcessId> findByName(std::string_view name) = 0;
  // Pins the process that has this id now; null when there is none or no pin can be
  // had, with error saying which. A pin holds a descriptor until it is destroyed. Facts
  // read after pinning describe the pinned process, unless it ends in between (a signal
  // through the pin then reaches nobody).
  virtual std::unique_ptr<PinnedProcess> pin(ProcessId pid, LookupError& error) = 0;
  std::unique_ptr<PinnedProcess> pin(ProcessId pid) {
    LookupError ignored = LookupError::kNone;
    return pin(pid, ignored);
  }
  // The user this process runs as (its effective user).
  virtual UserId currentUser() = 0;
  // This process's own id.
  virtual ProcessId self() = 0;
};

}  // namespace ktsys
