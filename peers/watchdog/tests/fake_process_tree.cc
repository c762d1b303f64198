/*
 * Implements the fake table over a map from id to Process. A pin reaches its process through
 * live() only while that id still has the pin's start time and has not ended. Signals are recorded
 * in the tree rather than sent.
 */
#include "peers/watchdog/tests/fake_process_tree.h"

namespace watchdog::testing {

// Holds a process by id and start time, as a real pin holds exactly one process.
class FakePin final : public PinnedProcess {
 public:
  // pinsHeld_ counts the pins that exist, rising here and falling in the destructor.
  FakePin(FakeProcessTree& tree, ProcessId pid, std::uint64_t startTime)
      : tree_(tree), pid_(pid), startTime_(startTime) {
    ++tree_.pinsHeld_;
  }
  ~FakePin() override { --tree_.pinsHeld_; }

  ProcessId pid() const override { return pid_; }
  bool hasEnded() override { return tree_.live(pid_, startTime_) == nullptr; }
  bool stop() override { return signal("stop"); }
  // The process is looked up first because signal only records the string. A successful kill then
  // marks it ended, so every pin on it sees it gone.
  bool kill() override {
    FakeProcessTree::Process* process = tree_.live(pid_, startTime_);
    if (!signal("kill")) return false;
    process->ended = true;
    return true;
  }

 private:
  bool signal(const char* what) {
    if (!tree_.live(pid_, startTime_)) return false;
    tree_.signals_.push_back(std::string(what) + " " + std::to_string(pid_));
    return true;
  }

  FakeProcessTree& tree_;
  ProcessId pid_;
  std::uint64_t startTime_;
};

FakeProcessTree::Process& FakeProcessTree::add(ProcessId pid, ProcessId parent, std::string executable,
                                               std::uint64_t startTime) {
  // operator[] creates or reuses the entry and the assignment resets it. Re-adding an id therefore
  // clears ended and sets the new start time, which leaves older pins of that id reaching nothing.
  Process& process = processes_[pid];
  process = Process{};
  process.facts.parent = parent;
  process.facts.realUser = process.facts.effectiveUser = kUser;
  process.facts.startTime = startTime;
  process.facts.executable = std::move(executable);
  return process;
}

FakeProcessTree::Process* FakeProcessTree::live(ProcessId pid, std::uint64_t startTime) {
  const auto it = processes_.find(pid);
  if (it == processes_.end() || it->second.ended || it->second.facts.startTime != startTime) return nullptr;
  return &it->second;
}

std::optional<ProcessFacts> FakeProcessTree::describe(ProcessId pid, LookupError& error) {
  // The error is set before the lookup, so each failing return leaves kNoDescriptor while out of
  // descriptors and kNoProcess otherwise. Only success sets kNone.
  error = outOfDescriptors_ ? LookupError::kNoDescriptor : LookupError::kNoProcess;
  const auto it = processes_.find(pid);
  if (outOfDescriptors_ || it == processes_.end() || it->second.ended) return std::nullopt;
  error = LookupError::kNone;
  return it->second.facts;
}

std::vector<ProcessId> FakeProcessTree::findByName(std::string_view name) {
  std::vector<ProcessId> found;
  for (const auto& [pid, process] : processes_)
    if (!process.ended && process.facts.executable == name) found.push_back(pid);
  return found;
}

std::unique_ptr<PinnedProcess> FakeProcessTree::pin(ProcessId pid, LookupError& error) {
  error = outOfDescriptors_ ? LookupError::kNoDescriptor : LookupError::kNoProcess;
  const auto it = processes_.find(pid);
  if (outOfDescriptors_ || it == processes_.end() || it->second.ended) return nullptr;
  error = LookupError::kNone;
  return std::make_unique<FakePin>(*this, pid, it->second.facts.startTime);
}

}  // namespace watchdog::testing
