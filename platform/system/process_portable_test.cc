// Starting, watching, ending and finding processes, the same on every platform, with a
// program of the tests' own (tests/test_child.cc) beside the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/process.h"
#include "platform/system/tests/scratch_directory.h"

namespace ktsys {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

// The child's file name with the platform's executable suffix appended; findByName is asked for
// exactly this name.
std::string childName() { return std::string("kt_test_child") + KT_EXECUTABLE_SUFFIX; }

using testing::readFile;

// Every process that start() launches is killed and reaped in TearDown unless the case reaped it
// itself through reap(), so a failed expectation leaves no child running.
class PortableProcessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (ProcessId pid : started_) {
      control_.kill(pid);
      control_.reap(pid, true);
    }
  }
  // Launches the test child from the directory of this test's own executable, inside the scratch
  // directory, and records its pid; on a launch error the case fails and 0 comes back unrecorded.
  ProcessId start(const std::vector<std::string>& arguments, bool group = false,
                  const std::vector<std::string>& environment = {}) {
    LaunchRequest request;
    request.program = (fs::path(executablePath()).parent_path() / childName()).string();
    request.arguments = arguments;
    request.workingDirectory = dir_.string();
    request.environment = environment;
    request.ownProcessGroup = group;
    ProcessId pid = 0;
    const SystemError error = control_.launch(request, pid);
    EXPECT_FALSE(error) << error.message;
    if (!error) started_.push_back(pid);
    return pid;
  }
  // Drops the pid from the list first, so that TearDown neither kills nor reaps it a second time.
  std::optional<int> reap(ProcessId pid) {
    std::erase(started_, pid);
    return control_.reap(pid, true);
  }

  // dir_ refers into scratch_, which is declared before it and so is built first.
  ProcessControl& control_ = ProcessControl::platform();
  testing::ScratchDirectory scratch_{"kt_process_"};
  const fs::path& dir_ = scratch_.path();
  std::vector<ProcessId> started_;
};

TEST_F(PortableProcessTest, RunsInItsDirectoryWithItsEnvironmentAndArguments) {
  const ProcessId writer = start({"write", "out.txt", "KT_TEST_VALUE"}, false, {"KT_TEST_VALUE=a value with blanks"});
  EXPECT_EQ(reap(writer), 0);
  // The child writes its working directory and the variable's value, one per line; dir_ is
  // compared in canonical form because the path the child reports may have its links resolved.
  EXPECT_EQ(readFile(dir_ / "out.txt"), fs::canonical(dir_).string() + "\na value with blanks\n");
  // Arguments arrive as they were given, blanks, quotes and backslashes included.
  const std::vector<std::string> odd = {"plain", "two words", "", "say \"hi\"", "ends\\", "a\\\"b", "C:\\x y\\"};
  // The first two words tell the child what to do and where to write; each odd argument must come
  // back on a line of its own.
  std::vector<std::string> arguments = {"args", "args.txt"};
  arguments.insert(arguments.end(), odd.begin(), odd.end());
  EXPECT_EQ(reap(start(arguments)), 0);
  std::string expected;
  for (const std::string& argument : odd) expected += argument + "\n";
  EXPECT_EQ(readFile(dir_ / "args.txt"), expected);
}

TEST_F(PortableProcessTest, ExitCodesAreNoSignals) {
  // Codes from 0 up to 255, the top of the range, come back as they are, never as negative signal
  // numbers.
  for (int code : {0, 3, 255}) EXPECT_EQ(reap(start({"exit", std::to_string(code)})), code);
}

TEST_F(PortableProcessTest, AnInvalidMemoryAccessReadsAsTheSegmentationFaultSignal) {
  // The same number on every platform, so that a caller tells a crash from an abort.
  EXPECT_EQ(reap(start({"crash"})), -11);
}

TEST_F(PortableProcessTest, FindsKillsAndReaps) {
  const ProcessId sleeper = start({"sleep", "60000"});
  EXPECT_TRUE(control_.isRunning(sleeper));
  EXPECT_THAT(control_.findByName(childName()), Contains(sleeper));
  // A 20 ms wait on a child that sleeps 60000 ms must time out.
  EXPECT_FALSE(control_.waitForEnd(sleeper, std::chrono::milliseconds(20)));
  control_.kill(sleeper);
  EXPECT_TRUE(control_.waitForEnd(sleeper, std::chrono::minutes(1)));
  EXPECT_FALSE(control_.isRunning(sleeper));
  // A process ended by the kill signal reaps as -9.
  EXPECT_EQ(reap(sleeper), -9);
  EXPECT_THAT(control_.findByName(childName()), Not(Contains(sleeper)));
  // Without wait, a pid that is no longer our child gives nothing.
  EXPECT_EQ(control_.reap(sleeper, false), std::nullopt) << "reaped already";

  const ProcessId leader = start({"sleep", "60000"}, true);
  // Killing the group that the leader heads ends the leader too, so it reaps as killed.
  control_.killGroup(leader);
  EXPECT_EQ(reap(leader), -9);
}

TEST_F(PortableProcessTest, AProgramThatIsNotThereStartsNothing) {
  LaunchRequest request;
  request.program = (dir_ / ("absent" + std::string(KT_EXECUTABLE_SUFFIX))).string();
  ProcessId pid = 0;
  // A SystemError that converts to true means the launch failed; launch is called directly, not
  // through start(), so no pid is recorded for TearDown.
  EXPECT_TRUE(control_.launch(request, pid));
}

}  // namespace
}  // namespace ktsys
