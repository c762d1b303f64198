/*
 * Tests pinDescendantsNamed against a fake process tree that always holds init (1) and the
 * registered root (100, started at 10). Each test adds processes with a parent, executable name,
 * start time and users, runs a search from a root identity, and compares the pids that come back.
 * The search helper also checks that each result's name matches its pinned process. The cases
 * cover the name, user and descent filters, a root whose id was reused, parent links that loop,
 * and names given twice.
 */
#include "peers/watchdog/child_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "peers/watchdog/tests/fake_process_tree.h"

namespace watchdog {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
using testing::FakeProcessTree;

constexpr ProcessId kInit = 1;
constexpr ProcessId kRoot = 100;
// The root's start time; the identity {kRoot, kRootStart} matches only while the root entry still
// started at 10.
constexpr std::uint64_t kRootStart = 10;

class ChildSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.add(kInit, 0, "init", 1);
    tree_.add(kRoot, kInit, "karvo", kRootStart);
  }

  std::vector<ProcessId> search(const ProcessIdentity& root, const std::vector<std::string>& names) {
    std::vector<ProcessId> pids;
    for (const FoundProcess& found : pinDescendantsNamed(tree_, root, names, FakeProcessTree::kUser)) {
      // The name a result was found under must be the executable the tree reports for that same
      // pid.
      EXPECT_EQ(tree_.describe(found.process->pid())->executable, found.executable);
      pids.push_back(found.process->pid());
    }
    return pids;
  }

  FakeProcessTree tree_;
};

TEST_F(ChildSearchTest, FindsOnlyNamedDescendantsOfTheSameUser) {
  struct Row {
    ProcessId pid, parent;
    const char* executable;
    std::uint64_t startTime;
    UserId realUser, effectiveUser;
    bool found;
    const char* why;
  };
  constexpr UserId u = FakeProcessTree::kUser, other = FakeProcessTree::kOtherUser;
  // Rows 300 and 107 test the start-time rule: 107 started at 30 but its parent 300 started at 50,
  // so that link counts as a reused id and the walk stops. Row 108's parent, 999, is never added
  // to the tree.
  const Row rows[] = {
      {101, kRoot, "xtop.exe", 20, u, u, true, "a child"},
      {102, kRoot, "sh", 21, u, u, false, "name not registered"},
      {103, 102, "xtop.exe", 22, u, u, true, "a grandchild"},
      {104, 103, "pro_comm_msg.exe", 23, u, u, true, "second name, deeper down"},
      {200, kInit, "xtop.exe", 15, u, u, false, "same name, not below the root"},
      {105, kRoot, "xtop.exe", 24, other, other, false, "another user's"},
      {106, kRoot, "xtop.exe", 25, u, other, false, "runs with another user's rights"},
      {300, kRoot, "sh", 50, u, u, false, "started after 107, so not its parent"},
      {107, 300, "xtop.exe", 30, u, u, false, "its parent's id was reused"},
      {FakeProcessTree::kSelf, kRoot, "xtop.exe", 26, u, u, false, "the watchdog itself"},
      {108, 999, "xtop.exe", 27, u, u, false, "its parent cannot be read"},
  };
  std::vector<ProcessId> expected;
  for (const Row& row : rows) {
    FakeProcessTree::Process& p = tree_.add(row.pid, row.parent, row.executable, row.startTime);
    p.facts.realUser = row.realUser;
    p.facts.effectiveUser = row.effectiveUser;
    if (row.found) expected.push_back(row.pid);
  }
  // "karvo" is listed so that the root's own name is searched, yet the root is never returned.
  const std::vector<ProcessId> found = search({kRoot, kRootStart}, {"xtop.exe", "pro_comm_msg.exe", "karvo"});
  EXPECT_THAT(found, UnorderedElementsAreArray(expected));
  // Checking row by row prints the row's reason on failure, which the set comparison above cannot.
  for (const Row& row : rows) {
    const bool wasFound = std::find(found.begin(), found.end(), row.pid) != found.end();
    EXPECT_EQ(wasFound, row.found) << row.pid << ": " << row.why;
  }
}

TEST_F(ChildSearchTest, RootWhoseIdWasReusedHasNoDescendants) {
  // With the root's start now 15, a search for start 10 stops at pid 100 (15 differs from 10),
  // while a search for start 15 finds 101, which started at 16.
  tree_.add(kRoot, kInit, "karvo", kRootStart + 5);  // the registered process ended; another got its id
  tree_.add(101, kRoot, "xtop.exe", kRootStart + 6);
  EXPECT_THAT(search({kRoot, kRootStart}, {"xtop.exe"}), ElementsAre());
  EXPECT_THAT(search({kRoot, kRootStart + 5}, {"xtop.exe"}), ElementsAre(101));
}

TEST_F(ChildSearchTest, EndsOnParentLinksThatLoop) {
  // Only reads of a changing table can give this; the search must still end.
  tree_.add(400, 401, "xtop.exe", 5);
  // Both start at 5, so the start-time check never stops the walk; only the set of pids already
  // seen ends it.
  tree_.add(401, 400, "sh", 5);
  EXPECT_THAT(search({kRoot, kRootStart}, {"xtop.exe"}), ElementsAre());
}

TEST_F(ChildSearchTest, NamesAProcessOnceWhateverItIsFoundUnder) {
  tree_.add(101, kRoot, "xtop.exe", 20);
  // The second "xtop.exe" finds 101 again, and the set of taken pids skips it.
  EXPECT_THAT(search({kRoot, kRootStart}, {"xtop.exe", "xtop.exe"}), ElementsAre(101));
}

}  // namespace
}  // namespace watchdog
