// A run stopped from outside (a user's Ctrl-C, a scheduler's stop): the real program
// against the whole chain, interrupted in pass 1 and during a pass-2 replay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>

#include "tambrel/tests/tambrel_run_fixture.h"

namespace tambrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using karvo::testing::eventually;
using toolkit::testing::readFile;

std::string interrupted(int signal) {
  return "FATAL ERROR: Interrupted by signal " + std::to_string(signal) +
         "; the run stops: the CAD system it started is ended and its temporary files are removed.";
}

class InterruptionTest : public TambrelRunTest {
 protected:
  void SetUp() override {
    TambrelRunTest::SetUp();
    if (HasFatalFailure()) return;
    installFile("designate.txt", "description\n");
  }

  void listModels(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& file : files) list += modelFile(file) + "\n";
    installFile("files.txt", list);
  }
  void configure(std::string_view steps) {
    writeIni("execute.steps=" + std::string(steps) +
             "\nbatch.verify=false\nuse.explicit.iteration=true\nfiles.list=files.txt\n"
             "parameters.file=designate.txt\n");
  }
  // Waits until the file holds text, then sends the signal to tambrel.
  void signalWhenShown(ktsys::ProcessId tambrel, const fs::path& file, const std::string& text, int signal) {
    ASSERT_TRUE(eventually([&] { return readFile(file).find(text) != std::string::npos; }, kUntilThere))
        << consoleSoFar();
    ASSERT_EQ(::kill(tambrel, signal), 0);
  }
};

// The model in flight is finished; the models after it are left as they are, the CAD
// session is ended through the adapter, and the run ends with its failure status.
TEST_F(InterruptionTest, AnInterruptInPassOneEndsTheSessionAfterTheModelInFlight) {
  model("first.prt", "PRT", "param DESCRIPTION text = First\n");
  model("slow.prt", "PRT", "param DESCRIPTION text = Slow\nfault ProMdlRetrieve delay 1500\n");
  model("last.prt", "PRT", "param DESCRIPTION text = Last\n");
  listModels({"first.prt", "slow.prt", "last.prt"});
  configure("designate");
  const Run run = runTambrel({}, [&](ktsys::ProcessId tambrel) {
    signalWhenShown(tambrel, dir_.path() / "models" / "std.err", "injected fault: ProMdlRetrieve delayed by 1500 ms",
                    SIGINT);
  });
  EXPECT_EQ(run.status, 255) << run.console << run.errors;
  EXPECT_TRUE(containsInOrder(run.console, {"Saving file as " + modelFile("first.prt.1"),
                                            "Saving file as " + modelFile("slow.prt.1"), interrupted(SIGINT)}));
  EXPECT_EQ(linesOf(run.console).back(), interrupted(SIGINT)) << "nothing after it: no summary";
  EXPECT_THAT(run.console, Not(HasSubstr(modelFile("last.prt")))) << "the model after it is not started";
  EXPECT_FALSE(fs::exists(dir_.path() / "models" / "last.prt.1"));
  EXPECT_THAT(installed("execute.log"), HasSubstr("Tambrel.main..." + interrupted(SIGINT) + "\n"));
  // The session ended through the adapter: karvo's Exit runs under its watchdog limit.
  EXPECT_THAT(karvo::testing::operationsIn(record()), ::testing::Contains("+PROERestart"));
  expectNothingLeftRunning();
}

// The replay is ended with its process group, no later model is replayed, and the work
// files of the pass are removed.
TEST_F(InterruptionTest, AStopDuringAReplayEndsItAndRemovesTheWorkFiles) {
  model("stuck.prt", "PRT", "instance STUCK_SHORT\nfault verify_instances hang\n");
  model("bolt.prt", "PRT", "instance BOLT_M8X30\n");
  listModels({"stuck.prt", "bolt.prt"});
  configure("verify");
  const fs::path tmp = dir_.path() / "tmp";
  const Run run = runTambrel({}, [&](ktsys::ProcessId tambrel) {
    // The CAD process replays in the pass's own directory under the temporary directory.
    fs::path replay;
    ASSERT_TRUE(eventually([&] {
      for (const auto& entry : fs::directory_iterator(tmp)) replay = entry.path();
      return !replay.empty();
    }, kUntilThere)) << consoleSoFar();
    signalWhenShown(tambrel, replay / "std.err", "injected fault: verify_instances stops answering", SIGTERM);
  });
  EXPECT_EQ(run.status, 255) << run.console << run.errors;
  EXPECT_TRUE(containsInOrder(run.console, {"Attempting verification of " + modelFile("stuck.prt"),
                                            interrupted(SIGTERM)}));
  EXPECT_THAT(run.console, Not(HasSubstr("Attempting verification of " + modelFile("bolt.prt"))));
  EXPECT_THAT(run.console, Not(HasSubstr("verified "))) << "the pass stops without its final line";
  EXPECT_FALSE(fs::exists(dir_.path() / "models" / "bolt.prt.1"));
  EXPECT_THAT(installed("execute.log"), HasSubstr("Tambrel.main..." + interrupted(SIGTERM) + "\n"));
  for (const fs::path& file : {install_ / "temp.txt", install_ / "temp_trail.txt"}) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_empty(tmp)) << "the replay directory goes with its replay";
  expectNothingLeftRunning();
}

}  // namespace
}  // namespace tambrel::testing
