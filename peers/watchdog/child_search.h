// Finding the processes a registered process started under a registered child name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "peers/watchdog/process_tree.h"

namespace watchdog {

// A process as the watchdog registered it: its id and start time, which together tell it
// apart from any later process with the same id.
struct ProcessIdentity {
  ProcessId pid = 0;
  std::uint64_t startTime = 0;
};

struct FoundProcess {
  std::unique_ptr<PinnedProcess> process;
  std::string executable;  // the name it was found under
};

// Pins every process below root (through parent links, at any depth) whose executable's
// base name is one of names and that runs as user, for both its real and its effective
// user. Never this process itself, nor root. A process whose chain of parents breaks, or
// passes a parent that started after its child (an id reused meanwhile), is not below
// root. A child whose parent has ended has been handed to another parent and is no
// longer found.
std::vector<FoundProcess> pinDescendantsNamed(ProcessTree& tree, const ProcessIdentity& root,
                                              const std::vector<std::string>& names, UserId user);

}  // namespace watchdog
