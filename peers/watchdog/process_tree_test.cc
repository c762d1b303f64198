#include "peers/watchdog/process_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "peers/watchdog/child_search.h"

namespace watchdog {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Runs the real process table against processes this test starts from copies of sleep.
class ProcessTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "watchdog-tree-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (ProcessId pid : started_) {
      control_.killGroup(pid);
      control_.reap(pid, true);
    }
    std::filesystem::remove_all(dir_);
  }

  // A name no process of another test run has.
  static std::string unique(const std::string& name) { return name + "-" + std::to_string(::getpid()) + ".exe"; }
  // A copy of sleep under name, in the test's directory.
  std::string sleeper(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::copy_file("/bin/sleep", path);
    return path;
  }
  // Starts a program in a process group of its own, ended at tear-down.
  ProcessId start(const std::string& program, std::vector<std::string> arguments) {
    ktsys::LaunchRequest request;
    request.program = program;
    request.arguments = std::move(arguments);
    request.ownProcessGroup = true;
    ProcessId pid = 0;
    EXPECT_FALSE(control_.launch(request, pid));
    if (pid > 0) started_.push_back(pid);
    return pid;
  }
  // Waits until n processes of that name run.
  std::vector<ProcessId> awaitProcesses(const std::string& name, std::size_t n) {
    std::vector<ProcessId> found;
    for (int i = 0; i < 500 && found.size() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      found = tree_.findByName(name);
    }
    return found;
  }

  ProcessTree& tree_ = ProcessTree::platform();
  ktsys::ProcessControl& control_ = ktsys::ProcessControl::platform();
  std::string dir_;
  std::vector<ProcessId> started_;
};

TEST_F(ProcessTreeTest, DescribesProcessesWhoseNamesHoldParenthesesAndBlanks) {
  const std::optional<ProcessFacts> self = tree_.describe(::getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->parent, ::getppid());
  EXPECT_EQ(self->realUser, ::getuid());
  EXPECT_EQ(self->effectiveUser, tree_.currentUser());
  EXPECT_EQ(self->executable, "watchdog_process_tree_test");
  EXPECT_EQ(tree_.self(), ::getpid());

  // The kernel's command name is cut to 15 characters and may end inside the
  // parentheses that the stat line puts around it.
  const std::string odd = unique("kt odd) (2) x");
  const ProcessId child = start(sleeper(odd), {"60"});
  ASSERT_THAT(awaitProcesses(odd, 1), ElementsAre(child));
  const std::optional<ProcessFacts> facts = tree_.describe(child);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->parent, ::getpid());
  EXPECT_EQ(facts->executable, odd);
  EXPECT_GE(facts->startTime, self->startTime);
  EXPECT_GT(facts->startTime, 0u);

  EXPECT_FALSE(tree_.describe(0));
  EXPECT_FALSE(tree_.describe(-1));
}

TEST_F(ProcessTreeTest, PinReachesOnlyThePinnedProcess) {
  const ProcessId child = start(sleeper(unique("kt-pinned")), {"60"});
  std::unique_ptr<PinnedProcess> pinned = tree_.pin(child);
  ASSERT_TRUE(pinned);
  EXPECT_EQ(pinned->pid(), child);
  EXPECT_FALSE(pinned->hasEnded());
  EXPECT_TRUE(pinned->kill());
  EXPECT_EQ(control_.reap(child, true), -SIGKILL);
  started_.clear();
  EXPECT_TRUE(pinned->hasEnded());
  EXPECT_FALSE(pinned->kill());  // reaped: its id may be another process's by now
  EXPECT_FALSE(pinned->stop());
  EXPECT_FALSE(tree_.describe(child));
  EXPECT_EQ(tree_.pin(child), nullptr);
}

TEST_F(ProcessTreeTest, FindsDescendantsThroughRealParentLinks) {
  const std::string name = unique("kt-child");
  const std::string cad = sleeper(name);
  // A shell that starts one copy directly and one through another shell, then waits.
  const ProcessId root = start("/bin/sh", {"-c", "\"$0\" 60 & /bin/sh -c '\"$0\" 60; :' \"$0\" & wait", cad});
  const ProcessId unrelated = start(cad, {"60"});
  const std::vector<ProcessId> all = awaitProcesses(name, 3);
  ASSERT_EQ(all.size(), 3u);
  const std::optional<ProcessFacts> rootFacts = tree_.describe(root);
  ASSERT_TRUE(rootFacts);

  std::vector<ProcessId> found;
  for (const FoundProcess& f : pinDescendantsNamed(tree_, {root, rootFacts->startTime}, {name}, tree_.currentUser())) {
    EXPECT_EQ(f.executable, name);
    found.push_back(f.process->pid());
  }
  std::vector<ProcessId> below;
  for (ProcessId pid : all)
    if (pid != unrelated) below.push_back(pid);
  EXPECT_THAT(found, UnorderedElementsAre(below[0], below[1]));
  EXPECT_THAT(pinDescendantsNamed(tree_, {root, rootFacts->startTime + 1}, {name}, tree_.currentUser()),
              ElementsAre());
  EXPECT_THAT(pinDescendantsNamed(tree_, {root, rootFacts->startTime}, {name}, tree_.currentUser() + 1),
              ElementsAre());
}

}  // namespace
}  // namespace watchdog
