// Running trail files without a real CAD system: a fake process layer stands in for the
// replay and writes the recorded trail the CAD system would. Covers the command line,
// the blocks, the judging of records and the waits with their limits.
#include "tambrel/trail/trail_file_executer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/testing/native_path.h"
#include "tambrel/trail/trail_test_support.h"

namespace tambrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using common::testing::nativePath;
using std::chrono::milliseconds;

// Every launch of the fake hands back kStartedPid, and reap and waitForEnd answer only for that
// pid; kOtherCadPid is what findByName reports while otherCadSearches lasts, so a test can tell a
// kill of the started program from one of another CAD process.
constexpr ktsys::ProcessId kStartedPid = 4242;
constexpr ktsys::ProcessId kOtherCadPid = 77;

// Starts nothing. Each launch is recorded and handed to `replay`, which plays the CAD
// system (it may write a recorded trail into the working directory).
class FakeProcesses final : public ktsys::ProcessControl {
 public:
  // A set launchError is returned before anything is recorded, so no launch shows up. Otherwise
  // the temporary trail file, its last argument, is read at launch time because its content
  // changes with the next block; then replay writes the recorded trail as the CAD system would.
  ktsys::SystemError launch(const ktsys::LaunchRequest& request, ktsys::ProcessId& pid) override {
    if (launchError) return launchError;
    launches.push_back(request);
    tempTrails.push_back(readFile(request.arguments.back()));
    if (replay) replay(request);
    pid = kStartedPid;
    return {};
  }
  // Always false; the fake reports CAD processes only through findByName, so the waits are steered
  // by otherCadSearches alone.
  bool isRunning(ktsys::ProcessId) override { return false; }
  // Both kill and killGroup land in killed, so a test sees a kill whichever of the two the
  // executer uses.
  void kill(ktsys::ProcessId pid) override { killed.push_back(pid); }
  void killGroup(ktsys::ProcessId leader) override { killed.push_back(leader); }
  // Only the started pid is known here. Once anything was killed it reports -9, a negative code
  // being a signal number, as -11 gives "signal 11" in a later test. Otherwise it reports
  // exitCode, where nothing means still running.
  std::optional<int> reap(ktsys::ProcessId child, bool wait) override {
    if (child != kStartedPid) return std::nullopt;
    if (!killed.empty()) return -9;
    return exitCode;
  }
  // Other pids count as ended at once. The started pid ends once something was killed or exitCode
  // holds a value, so with exitCode empty every wait times out until the executer kills.
  bool waitForEnd(ktsys::ProcessId child, std::chrono::milliseconds) override {
    return child != kStartedPid || !killed.empty() || exitCode.has_value();
  }
  // Every search is counted. Only the name "xtop.exe" can find kOtherCadPid, and only while
  // otherCadSearches is above zero, one being used per find: 3 means the first three searches find
  // it and the fourth finds none.
  std::vector<ktsys::ProcessId> findByName(std::string_view name) override {
    ++searches;
    if (name != "xtop.exe" || otherCadSearches == 0) return {};
    --otherCadSearches;
    return {kOtherCadPid};
  }

  // Set up by the test.
  ktsys::SystemError launchError;
  std::function<void(const ktsys::LaunchRequest&)> replay;
  std::optional<int> exitCode = 0;  // nothing: the started program never ends
  int otherCadSearches = 0;         // how many searches find another CAD process

  // Seen by the test.
  std::vector<ktsys::LaunchRequest> launches;
  std::vector<std::string> tempTrails;  // the temporary trail file at each launch
  std::vector<ktsys::ProcessId> killed;
  int searches = 0;
};

// TrailTest provides root_, temp_ (the replay directory, which the concatenations show ends with
// its separator), writeFile, readFile and the verify log; here a trail file and a models directory
// are added under root_.
class TrailFileExecuterTest : public TrailTest {
 protected:
  void SetUp() override {
    TrailTest::SetUp();
    trail_ = root_ + "/trail_in.txt";
    models_ = root_ + "/models";
    std::filesystem::create_directory(models_);
    // By default each replay records a clean trail as the next trail.txt.N.
    processes_.replay = [this](const ktsys::LaunchRequest& request) { record(request, "~ Command `exit_session`\n"); };
  }

  // Writes the next recorded trail in the replay's working directory.
  void record(const ktsys::LaunchRequest& request, const std::string& text) {
    // records_ counts recorded trails within one test, so the first replay writes trail.txt.1, the
    // second trail.txt.2, and a test's replay lambda can check records_ to tell the replays apart.
    ++records_;
    writeFile(request.workingDirectory + "trail.txt." + std::to_string(records_), text);
  }
  // Builds a path line as quotedPathOf reads it: "/m/a.prt" becomes " `//m//a.prt`", each '/'
  // doubled between a blank-and-backquote prefix and a closing backquote.
  std::string pathLine(const std::string& path) {
    std::string doubled;
    for (char c : path) doubled += c == '/' ? "//" : std::string(1, c);
    return " `" + doubled + "`";
  }
  // A fresh executer per call on the shared fake; its process name stays the default "xtop.exe",
  // the only name under which the fake finds a process.
  TrailFileExecuter executer(const std::string& graphics = "no") {
    return TrailFileExecuter(trail_, "/opt/cad/start", graphics, temp_, limits_, processes_);
  }

  FakeProcesses processes_;
  // Short limits keep the waits quick. The first two give the six searches expected when a CAD
  // process never ends (a look, then five 10 ms steps up to 50 ms); the third is the 200 ms named
  // in the replay time-out messages.
  WaitLimits limits_{milliseconds(50), milliseconds(10), milliseconds(200), milliseconds(1)};
  std::string trail_, models_;
  int records_ = 0;
};

// Only "no" in any letter case adds "-g:no_graphics", and it comes before the temporary trail
// file; "" and "yes" do not add it, and neither does "no " with its trailing blank. The start
// command is passed as one program path, not split into words.
TEST_F(TrailFileExecuterTest, StartsTheProgramInTheTempDirectoryWithoutAShell) {
  struct Case {
    std::string graphics;
    bool noGraphics;
  };
  const Case cases[] = {{"no", true}, {"No", true}, {"NO", true}, {"", false}, {"yes", false}, {"no ", false}};
  writeFile(trail_, "~ Command `exit_session`\n--VERIFIER_END_BLOCK--\n");
  // The fake is shared by the executers of all cases, so its launches are cleared before each
  // case.
  for (const Case& c : cases) {
    processes_.launches.clear();
    EXPECT_TRUE(executer(c.graphics).executeTrailFile(false));
    ASSERT_EQ(processes_.launches.size(), 1u);
    const ktsys::LaunchRequest& request = processes_.launches[0];
    const std::string tempTrail = temp_ + "verifier_temp.txt";
    EXPECT_EQ(request.program, "/opt/cad/start");
    const std::vector<std::string> arguments =
        c.noGraphics ? std::vector<std::string>{"-g:no_graphics", tempTrail} : std::vector<std::string>{tempTrail};
    EXPECT_EQ(request.arguments, arguments) << c.graphics;
    EXPECT_EQ(request.workingDirectory, temp_);
    EXPECT_TRUE(request.ownProcessGroup);
  }
}

// Two blocks, each replayed from the temporary trail file alone and without its end line. The
// first record fails; the second block still runs and is reported with b's newest saved iteration.
TEST_F(TrailFileExecuterTest, ReplaysEachBlockOnItsOwnAndGoesOnAfterAFailure) {
  const std::string a = models_ + "/a.prt", b = models_ + "/b.prt";
  // Saved iterations b.prt.1 to b.prt.4, so the success line names b.prt.4.
  for (int i = 1; i <= 4; ++i) writeFile(b + "." + std::to_string(i), "");
  writeFile(trail_, "!one\n" + pathLine(a) + "\n--VERIFIER_END_BLOCK--\n!two\n" + pathLine(b) +
                        "\n--VERIFIER_END_BLOCK--\n");
  processes_.replay = [this](const ktsys::LaunchRequest& request) {
    // The first replay fails; its mark sits inside a longer line.
    record(request, records_ == 0 ? "~ Command `verify_instances`\nsomething!%CEERROR went wrong\n" : "!fine\n");
  };
  EXPECT_FALSE(executer().executeTrailFile(false));
  EXPECT_THAT(processes_.tempTrails, ElementsAre("!one\n" + pathLine(a) + "\n", "!two\n" + pathLine(b) + "\n"));
  const std::string prefix = "TrailFileExecuter.";
  EXPECT_THAT(verifyLogLines(),
              ElementsAre(prefix + "executeTrailFile...Attempting verification of " + a,
                          prefix + "executeTrailFile...Executing temp trail file " + temp_ + "verifier_temp.txt",
                          prefix + "executionSuccessful...ERROR: Error found in created trail file.",
                          prefix + "executeTrailFile...ERROR: Failed verification: " + a,
                          prefix + "executeTrailFile...Attempting verification of " + b,
                          prefix + "executeTrailFile...Executing temp trail file " + temp_ + "verifier_temp.txt",
                          prefix + "executeTrailFile...Successful verification, saved as " + b + ".4"));
}

// Both replays succeed, and each batch report lists the newest iteration of every model seen so
// far (a.prt.2, b.asm.1). The second block's model has no saved file, which alone makes the run
// false.
TEST_F(TrailFileExecuterTest, BatchListsEverySavedModelSoFar) {
  const std::string a = models_ + "/a.prt", b = models_ + "/b.asm", gone = models_ + "/gone.prt";
  writeFile(a + ".2", "");
  writeFile(b + ".1", "");
  writeFile(trail_, pathLine(a) + "\n" + pathLine(b) + "\n--VERIFIER_END_BLOCK--\n" + pathLine(gone) +
                        "\n--VERIFIER_END_BLOCK--\n");
  EXPECT_FALSE(executer().executeTrailFile(true));
  const std::string prefix = "TrailFileExecuter.executeTrailFile...";
  const std::string executing = prefix + "Executing temp trail file " + temp_ + "verifier_temp.txt";
  EXPECT_THAT(verifyLogLines(),
              ElementsAre(prefix + "Attempting batch verify...", executing, prefix + "Successful batch verification!",
                          prefix + "Files saved:", prefix + "  " + a + ".2", prefix + "  " + b + ".1",
                          prefix + "Attempting batch verify...", executing, prefix + "Successful batch verification!",
                          prefix + "Files saved:", prefix + "  " + a + ".2", prefix + "  " + b + ".1",
                          prefix + "ERROR: Unable to retrieve saved model information for " + gone));
}

// In batch mode a failed record is logged as fatal, not as a failure of one model.
TEST_F(TrailFileExecuterTest, FailedBatchReplayIsFatal) {
  writeFile(trail_, "!x\n--VERIFIER_END_BLOCK--\n");
  processes_.replay = [this](const ktsys::LaunchRequest& request) {
    record(request, "!line 2 is out of sequence, expected a command\n");
  };
  EXPECT_FALSE(executer().executeTrailFile(true));
  EXPECT_THAT(verifyLog(), HasSubstr("executeTrailFile...FATAL ERROR: Failed batch verification!\n"));
}

// Lines after the last end-of-block line are not run, and with no block at all the result is true.
TEST_F(TrailFileExecuterTest, TrailWithoutEndLineRunsNothing) {
  writeFile(trail_, "!a block that never ends\n");
  EXPECT_TRUE(executer().executeTrailFile(false));
  EXPECT_THAT(processes_.launches, IsEmpty());
}

// The trail file was never written, so reading it fails before any launch.
TEST_F(TrailFileExecuterTest, TrailThatCannotBeReadFails) {
  EXPECT_FALSE(executer().executeTrailFile(false));
  EXPECT_THAT(processes_.launches, IsEmpty());
  EXPECT_THAT(verifyLog(), HasSubstr("ERROR: Unable to open trail file " + trail_ + ", nothing was verified.\n"));
}

// The temporary trail file lies in a shared directory under a fixed name: a link planted
// there is not followed, and the block, which could not be written, fails unreplayed.
TEST_F(TrailFileExecuterTest, LinkPlantedAsTheTempTrailFileIsNotFollowed) {
  // The name of the temporary trail file is a link to a file outside the replay directory; after
  // the run that file keeps its content, no launch took place, and the block is reported as not
  // written.
  const std::string target = root_ + "/elsewhere.txt";
  writeFile(target, "precious\n");
  std::filesystem::create_symlink(target, temp_ + "verifier_temp.txt");
  writeFile(trail_, "~ Command `exit_session`\n--VERIFIER_END_BLOCK--\n");
  EXPECT_FALSE(executer().executeTrailFile(false));
  EXPECT_EQ(readFile(target), "precious\n");
  EXPECT_THAT(processes_.launches, IsEmpty());
  EXPECT_THAT(verifyLog(), HasSubstr("ERROR: Unable to write the temp trail file " + temp_ +
                                     "verifier_temp.txt, nothing was replayed.\n"));
}

// Leftover content in the temporary trail file is replaced: a block with no lines is replayed from
// an empty file.
TEST_F(TrailFileExecuterTest, EmptyBlockIsReplayedFromAnEmptyFile) {
  writeFile(temp_ + "verifier_temp.txt", "!left over from an earlier run\n");
  writeFile(trail_, "--VERIFIER_END_BLOCK--\n");
  executer().executeTrailFile(false);
  EXPECT_THAT(processes_.tempTrails, ElementsAre(""));
}

// The marks match only in their exact letter case, an empty record counts as success, and a record
// that cannot be read (no_record.txt is never written) fails.
TEST_F(TrailFileExecuterTest, RecordedTrailDecidesTheOutcome) {
  struct Case {
    std::string record;
    bool success;
  };
  const Case cases[] = {
      {"!trail recorded\n~ Command `exit_session`\n", true},
      {"!%CEERROR cannot open /m/a.prt\n", false},
      {"~ Command `verify_instances`\nthe text !%CEERROR anywhere", false},
      {"!line 7 is out of sequence, expected a command\n", false},
      {"!%ceerror and Out Of Sequence in another case\n", true},
      // A mark after a line longer than a line may be is still found.
      {std::string(9000, 'x') + "\n!%CEERROR late\n", false},
      {"", true},
  };
  for (const Case& c : cases) {
    const std::string path = root_ + "/record.txt";
    writeFile(path, c.record);
    EXPECT_EQ(TrailFileExecuter::executionSuccessful(path), c.success) << c.record.substr(0, 80);
  }
  EXPECT_FALSE(TrailFileExecuter::executionSuccessful(root_ + "/no_record.txt"));
}

// The replay sets otherCadSearches to 1, so the wait sees one CAD process and counts the replay as
// run, yet nothing new is recorded; the earlier trail.txt.3 is not taken for this run's record.
TEST_F(TrailFileExecuterTest, RunThatRecordsNothingFails) {
  // An older, clean record must not stand in for this run.
  writeFile(temp_ + "trail.txt.3", "!clean\n");
  writeFile(temp_ + "verifier_temp.txt", "!x\n");
  // The CAD process runs (it is seen once) but records nothing.
  processes_.replay = [this](const ktsys::LaunchRequest&) { processes_.otherCadSearches = 1; };
  EXPECT_FALSE(executer().executeTempTrailFile(temp_ + "verifier_temp.txt"));
  EXPECT_THAT(verifyLog(), HasSubstr("ERROR: No trail file was recorded by Pro/E in " + temp_ + ", unable to verify."));
}

// ENOENT from launch is reported with the same "could not be started" message as any launch
// failure.
TEST_F(TrailFileExecuterTest, ProgramThatCannotBeStartedFails) {
  writeFile(temp_ + "verifier_temp.txt", "!x\n");
  processes_.launchError = {ENOENT, "posix_spawn: No such file or directory"};
  EXPECT_FALSE(executer().executeTempTrailFile(temp_ + "verifier_temp.txt"));
  EXPECT_THAT(verifyLog(), HasSubstr("executeTempTrailFile...FATAL ERROR: Error:  Pro/E could not be started.  Please "
                                     "close all instances of Pro/E before running this program.\n"));
}

// Three finds cover the first look and two 10 ms steps, well inside the 50 ms limit, so the start
// goes ahead; later searches find nothing and the replay ends normally.
TEST_F(TrailFileExecuterTest, WaitsForARunningCadProcessToEnd) {
  writeFile(temp_ + "verifier_temp.txt", "!x\n");
  processes_.otherCadSearches = 3;  // found at the first look and at two looks after a step
  EXPECT_TRUE(executer().executeTempTrailFile(temp_ + "verifier_temp.txt"));
  EXPECT_EQ(processes_.launches.size(), 1u);
}

// A CAD process found at every look keeps the executer waiting until the 50 ms limit, and only the
// "already running" message is logged.
TEST_F(TrailFileExecuterTest, CadProcessThatKeepsRunningPreventsTheStart) {
  writeFile(temp_ + "verifier_temp.txt", "!x\n");
  processes_.otherCadSearches = 1000;
  EXPECT_FALSE(executer().executeTempTrailFile(temp_ + "verifier_temp.txt"));
  EXPECT_THAT(processes_.launches, IsEmpty());
  // A look at the start, then one after each of the five steps up to the limit.
  EXPECT_EQ(processes_.searches, 6);
  EXPECT_EQ(verifyLog(), "TrailFileExecuter.executeTempTrailFile...FATAL ERROR: Error:  Pro/E is already running.  "
                         "Please close all instances of Pro/E before running this program.\n");
}

// exitCode left empty means the started program never ends; after the 200 ms replay limit it is
// killed and reaped as signal 9.
TEST_F(TrailFileExecuterTest, ReplayThatDoesNotEndIsKilledAndFails) {
  writeFile(temp_ + "verifier_temp.txt", "!x\n");
  processes_.exitCode = std::nullopt;
  EXPECT_FALSE(executer().executeTempTrailFile(temp_ + "verifier_temp.txt"));
  EXPECT_THAT(processes_.killed, ElementsAre(kStartedPid));
  EXPECT_THAT(verifyLog(), HasSubstr("FATAL ERROR: Error:  Pro/E did not finish the trail file within 200 ms and "
                                     "was stopped.\n"));
}

// The started program ends cleanly, but a CAD process is still found after it; the replay fails at
// the 200 ms limit and nothing is killed, as only the started program is ever killed.
TEST_F(TrailFileExecuterTest, CadProcessLeftRunningAfterTheReplayFails) {
  writeFile(temp_ + "verifier_temp.txt", "!x\n");
  processes_.replay = [this](const ktsys::LaunchRequest& request) {
    record(request, "!fine\n");
    processes_.otherCadSearches = 1000;  // not ours: it is left alone
  };
  EXPECT_FALSE(executer().executeTempTrailFile(temp_ + "verifier_temp.txt"));
  EXPECT_THAT(processes_.killed, IsEmpty());
  EXPECT_THAT(verifyLog(), HasSubstr("FATAL ERROR: Error:  Pro/E is still running after 200 ms."));
}

// An end by signal 11 fails the replay even though the recorded trail is clean; the record is not
// judged, so no "Error found" line appears.
TEST_F(TrailFileExecuterTest, ReplayEndedBySignalFailsThoughItsRecordIsClean) {
  writeFile(temp_ + "verifier_temp.txt", "!x\n");
  processes_.exitCode = -11;
  EXPECT_FALSE(executer().executeTempTrailFile(temp_ + "verifier_temp.txt"));
  EXPECT_THAT(verifyLog(), HasSubstr("FATAL ERROR: Error:  Pro/E ended abnormally (signal 11) while replaying " +
                                     temp_ + "verifier_temp.txt.\n"));
  EXPECT_THAT(verifyLog(), Not(HasSubstr("Error found")));
}

// Each path starts as "stale" to show that every case overwrites it, even when the result is
// empty.
TEST(TrailFileExecuterPathTest, PathLineGivesThePath) {
  struct Case {
    std::string line, path;
  };
  const Case cases[] = {
      {nativePath(" `//w//bolt.prt`"), nativePath("/w/bolt.prt")},
      // A network path keeps one leading separator.
      {nativePath(" `////server//m//a.prt.3`"), nativePath("/server/m/a.prt.3")},
      {" `a.prt`", "a.prt"},
      {"x`", ""},
      // A backquote inside the path is the path's own.
      {nativePath(" `//m//a`b c.prt`"), nativePath("/m/a`b c.prt")},
  };
  // "x`" has a single backquote and gives an empty path; in the last case the backquote inside the
  // path belongs to the path.
  for (const Case& c : cases) {
    std::string path = "stale";
    TrailFileExecuter::quotedPathOf(c.line, path);
    EXPECT_EQ(path, c.path) << c.line;
  }
}

}  // namespace
}  // namespace tambrel::testing
