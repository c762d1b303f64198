#include "peers/watchdog/child_search.h"

#include <set>

namespace watchdog {
namespace {

// Follows the parent links up from a process that started at startTime. Each parent must
// have started no later than its child: a link to a later process is an id reused after
// the real parent ended, and ends the search.
bool isBelow(ProcessTree& tree, ProcessId parent, std::uint64_t startTime, const ProcessIdentity& root) {
  std::set<ProcessId> seen;
  while (parent > 0 && seen.insert(parent).second) {
    const std::optional<ProcessFacts> facts = tree.describe(parent);
    if (!facts || facts->startTime > startTime) return false;
    if (parent == root.pid) return facts->startTime == root.startTime;
    startTime = facts->startTime;
    parent = facts->parent;
  }
  return false;
}

}  // namespace

std::vector<FoundProcess> pinDescendantsNamed(ProcessTree& tree, const ProcessIdentity& root,
                                              const std::vector<std::string>& names, UserId user) {
  std::vector<FoundProcess> found;
  std::set<ProcessId> taken;
  const ProcessId self = tree.self();
  for (const std::string& name : names) {
    for (ProcessId pid : tree.findByName(name)) {
      if (pid == self || pid == root.pid || taken.count(pid) != 0) continue;
      // Pinned first, so that what is checked next is what a signal would reach.
      std::unique_ptr<PinnedProcess> pinned = tree.pin(pid);
      if (!pinned) continue;
      const std::optional<ProcessFacts> facts = tree.describe(pid);
      if (!facts || facts->executable != name || facts->realUser != user || facts->effectiveUser != user) continue;
      if (!isBelow(tree, facts->parent, facts->startTime, root)) continue;
      taken.insert(pid);
      found.push_back({std::move(pinned), name});
    }
  }
  return found;
}

}  // namespace watchdog
