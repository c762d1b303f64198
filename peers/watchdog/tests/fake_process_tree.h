// A process table in memory for tests: processes are added by hand, and what the watchdog
// signals is recorded ("stop 100", "kill 101") instead of sent.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "peers/watchdog/process_tree.h"

namespace watchdog::testing {

class FakeProcessTree final : public ProcessTree {
 public:
  static constexpr UserId kUser = 1000;
  static constexpr UserId kOtherUser = 1001;
  static constexpr ProcessId kSelf = 2;

  struct Process {
    ProcessFacts facts;
    bool ended = false;
  };

  // Adds a running process of kUser, or replaces the one with that id (an id reused).
  Process& add(ProcessId pid, ProcessId parent, std::string executable, std::uint64_t startTime);
  // The process ends on its own.
  void end(ProcessId pid) { processes_.at(pid).ended = true; }
  // Signals sent through pins, in order.
  const std::vector<std::string>& signals() const { return signals_; }
  // How many pins exist (each would hold a descriptor).
  int pinsHeld() const { return pinsHeld_; }
  // From now on, lookups fail for want of a descriptor, as when the watchdog is at its
  // limit.
  void runOutOfDescriptors() { outOfDescriptors_ = true; }

  using ProcessTree::describe;
  using ProcessTree::pin;
  std::optional<ProcessFacts> describe(ProcessId pid, LookupError& error) override;
  std::vector<ProcessId> findByName(std::string_view name) override;
  std::unique_ptr<PinnedProcess> pin(ProcessId pid, LookupError& error) override;
  UserId currentUser() override { return kUser; }
  ProcessId self() override { return kSelf; }

 private:
  friend class FakePin;
  // The process a pin holds, when it is still the one with that id and has not ended.
  Process* live(ProcessId pid, std::uint64_t startTime);

  std::map<ProcessId, Process> processes_;
  std::vector<std::string> signals_;
  int pinsHeld_ = 0;
  bool outOfDescriptors_ = false;
};

}  // namespace watchdog::testing
