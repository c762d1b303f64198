// Generating and running verification trails with the real CAD stand-in xtop.exe:
// successful and failing verifications, blocks, batches, and the ways a replay can go
// wrong (another instance running, a hang, a crash, no program at all).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "peers/xtop/xtop_process_testing.h"
#include "platform/system/process.h"
#include "tambrel/trail/trail_test_support.h"
#include "tambrel/trail/verify_instance_generator.h"
#include "tambrel/trail/verify_trail_executer.h"

namespace tambrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using std::chrono::milliseconds;

// Generous: a loaded machine may take a while to start or end a CAD process.
const WaitLimits kTestLimits{std::chrono::seconds(20), milliseconds(50), std::chrono::seconds(20), milliseconds(5)};

class TrailReplayTest : public TrailTest {
 protected:
  void SetUp() override {
    TrailTest::SetUp();
    models_ = root_ + "/models";
    std::filesystem::create_directory(models_);
    list_ = root_ + "/temp.txt";
    trail_ = root_ + "/temp_trail.txt";
    // The stand-in under a name of this test's own: the executer counts every process of
    // its CAD system's name, and other tests run theirs beside this one.
    xtop_ = xtop::testing::xtopNamed(root_, cadName_).string();
    setStartProgram(xtop_);
  }
  void TearDown() override {
    // Whatever a failed test left running in this test's directories.
    for (ktsys::ProcessId pid : ourCadProcesses()) processes_.kill(pid);
    for (ktsys::ProcessId pid : background_) processes_.reap(pid, true);
    TrailTest::TearDown();
  }

  void setStartProgram(const std::string& program) {
    writeFile(iniPath_, "[Initialization]\ninit.file=" + program + "\ngraphics=no\nprocess.name=" + cadName_ + "\n");
  }
  // A model file of the given type whose other lines are `lines`.
  std::string model(const std::string& name, const std::string& type, const std::string& lines) {
    const std::string path = models_ + "/" + name;
    // A model file: a header line, the type line, the given lines and a closing "end" line; its
    // instance lines are what verification goes through and what the saved iteration reports.
    writeFile(path, "xtop-model 1\ntype " + type + "\n" + lines + "end\n");
    return path;
  }
  std::string generic(const std::string& name, const std::string& extraLines = "") {
    // A part with two instances; extraLines adds, for example, a failing instance or a fault line.
    return model(name, "PRT", "instance SHORT\ninstance LONG\n" + extraLines);
  }
  // Writes the trail for the models with the example templates of `version`.
  void generate(const std::vector<std::string>& paths, bool batch, const std::string& version = "wildfire") {
    // The model list holds one path per line; generation must return 0, or the test stops before
    // any replay.
    std::string list;
    for (const std::string& path : paths) list += path + "\n";
    writeFile(list_, list);
    ASSERT_EQ(VerifyInstanceGenerator::generateTrailFile(list_, trail_,
                                                         KT_EXAMPLES_DIR "/" + version + "_trail_template.txt",
                                                         KT_EXAMPLES_DIR "/" + version + "_verify_template.txt", batch),
              0);
  }
  int run(bool batch, const WaitLimits& limits = kTestLimits) {
    // runVerification returns 0 when every block verified and -1 otherwise, as the tests below
    // expect.
    return VerifyTrailExecuter::runVerification(trail_, iniPath_, batch, temp_, limits);
  }

  // Starts xtop.exe replaying `trailText` in a directory of its own, as someone else's
  // CAD session would be, and returns once it shows in the process list.
  void startOtherCadProcess(const std::string& trailText) {
    // The other session runs in root_/other, outside the replay directory, so its trails never mix
    // with the run's recorded trails in temp_.
    const std::string directory = root_ + "/other";
    std::filesystem::create_directory(directory);
    writeFile(directory + "/trail_in.txt", trailText);
    ktsys::LaunchRequest request;
    request.program = xtop_;
    request.arguments = {"trail_in.txt"};
    request.workingDirectory = directory;
    ktsys::ProcessId pid = 0;
    // launch returns an error value that is false on success.
    ASSERT_FALSE(processes_.launch(request, pid));
    background_.push_back(pid);
    for (int i = 0; i < 500 && ourCadProcesses().empty(); ++i) std::this_thread::sleep_for(milliseconds(10));
    ASSERT_THAT(ourCadProcesses(), Not(IsEmpty()));
  }
  // The CAD processes of this test.
  std::vector<ktsys::ProcessId> ourCadProcesses() { return processes_.findByName(cadName_); }
  // Opens the model and verifies its instances, so that a fault line of the model takes effect in
  // the other session.
  std::string openAndVerifyTrail(const std::string& path) {
    return "~ Command `open_model`\n" + path + "\n~ Command `verify_instances`\n";
  }

  ktsys::ProcessControl& processes_ = ktsys::ProcessControl::platform();
  std::vector<ktsys::ProcessId> background_;
  std::string models_, list_, trail_;
  const std::string cadName_ = xtop::testing::ownCadProcessName();
  std::string xtop_;
};

// Both template styles, each started directly and through a shell script; every run records its
// own trail in temp_, which gives trail.txt.1 to trail.txt.4 after the four cases, and saves
// iteration .1 of each model.
TEST_F(TrailReplayTest, VerifiesAndSavesGenericsWithBothTemplateStyles) {
  const std::string script = root_ + "/start.sh";
  writeFile(script, "#!/bin/sh\nexec " + xtop_ + " \"$@\"\n");
  ::chmod(script.c_str(), 0755);
  struct Case {
    std::string version, program, name, type;
  };
  // An assembly answers the erase dialog after its save, a part the confirmation.
  const Case cases[] = {{"wildfire", xtop_, "bracket.prt", "PRT"},
                        {"2001", xtop_, "plate.asm", "ASM"},
                        {"wildfire", script, "frame.asm", "ASM"},
                        {"2001", script, "bolt.prt", "PRT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + " " + c.program + " " + c.name);
    const std::string path = model(c.name, c.type, "instance SHORT\ninstance LONG\n");
    setStartProgram(c.program);
    generate({path}, false, c.version);
    EXPECT_EQ(run(false), 0);
    EXPECT_THAT(verifyLog(), HasSubstr("executeTrailFile...Successful verification, saved as " + path + ".1\n"));
    EXPECT_THAT(readFile(path + ".1"), HasSubstr("instance SHORT verified\n"));
  }
  EXPECT_THAT(filesStartingWith(temp_, "trail.txt"), ElementsAre("trail.txt.1", "trail.txt.2", "trail.txt.3",
                                                                 "trail.txt.4"));
  EXPECT_THAT(verifyLog(), Not(HasSubstr("ERROR")));
}

TEST_F(TrailReplayTest, InstanceThatFailsVerificationFailsTheModel) {
  // The extra instance fails verification, which shows as an error in the recorded trail and fails
  // the model.
  const std::string path = generic("bracket.prt", "instance WIDE fails_verification\n");
  generate({path}, false);
  EXPECT_EQ(run(false), -1);
  EXPECT_THAT(verifyLog(), HasSubstr("executionSuccessful...ERROR: Error found in created trail file.\n"
                                     "TrailFileExecuter.executeTrailFile...ERROR: Failed verification: " +
                                     path + "\n"));
}

TEST_F(TrailReplayTest, OutOfSequenceTrailFails) {
  // An activation with no command before it cannot be replayed and is recorded as out of sequence.
  writeFile(trail_, "~ Activate `file_erase` `OK`\n--VERIFIER_END_BLOCK--\n");
  EXPECT_EQ(run(false), -1);
  EXPECT_THAT(verifyLog(), HasSubstr("Error found in created trail file."));
}

// Two trails generated separately are joined into one file of two blocks: the first fails, the
// second is still run and saved, and each block records one trail.
TEST_F(TrailReplayTest, FailingFirstBlockDoesNotStopTheSecond) {
  const std::string bad = generic("bad.prt", "instance WIDE fails_verification\n");
  const std::string good = generic("good.prt");
  generate({bad}, false);
  const std::string first = readFile(trail_);
  generate({good}, false);
  writeFile(trail_, first + readFile(trail_));
  EXPECT_EQ(run(false), -1);
  EXPECT_THAT(verifyLog(), HasSubstr("ERROR: Failed verification: " + bad + "\n"));
  EXPECT_THAT(verifyLog(), HasSubstr("Successful verification, saved as " + good + ".1\n"));
  EXPECT_THAT(filesStartingWith(temp_, "trail.txt"), ElementsAre("trail.txt.1", "trail.txt.2"));
}

// A batch trail is a single block, so one replay verifies both models and records a single trail.
TEST_F(TrailReplayTest, BatchVerifiesEveryModelInOneRun) {
  const std::string a = generic("a.prt"), b = model("b.asm", "ASM", "instance B1\n");
  generate({a, b}, true);
  EXPECT_EQ(run(true), 0);
  const std::string prefix = "TrailFileExecuter.executeTrailFile...";
  EXPECT_THAT(verifyLog(), HasSubstr(prefix + "Successful batch verification!\n" + prefix + "Files saved:\n" + prefix +
                                     "  " + a + ".1\n" + prefix + "  " + b + ".1\n"));
  EXPECT_THAT(filesStartingWith(temp_, "trail.txt"), ElementsAre("trail.txt.1"));
}

TEST_F(TrailReplayTest, RunningInstanceThatDoesNotEndPreventsTheStart) {
  // The other session hangs in verification and stays for the 300 ms limit; the run stops before
  // starting the CAD system, so no trail is recorded in temp_.
  startOtherCadProcess(openAndVerifyTrail(generic("stuck.prt", "fault verify_instances hang\n")));
  generate({generic("bracket.prt")}, false);
  WaitLimits limits = kTestLimits;
  limits.alreadyRunningLimit = milliseconds(300);
  EXPECT_EQ(run(false, limits), -1);
  EXPECT_THAT(verifyLog(), HasSubstr("FATAL ERROR: Error:  Pro/E is already running.  Please close all instances of "
                                     "Pro/E before running this program.\n"));
  EXPECT_THAT(filesStartingWith(temp_, "trail.txt"), IsEmpty());
}

TEST_F(TrailReplayTest, RunningInstanceThatEndsLetsTheRunGoOn) {
  // The other session ends after its 700 ms delay, well inside the 20 s limit, and the run then
  // proceeds normally.
  startOtherCadProcess(openAndVerifyTrail(generic("slow.prt", "fault verify_instances delay 700\n")));
  const std::string path = generic("bracket.prt");
  generate({path}, false);
  EXPECT_EQ(run(false), 0);
  EXPECT_THAT(verifyLog(), HasSubstr("Successful verification, saved as " + path + ".1\n"));
}

TEST_F(TrailReplayTest, HangingReplayIsStoppedAtTheLimit) {
  generate({generic("stuck.prt", "fault verify_instances hang\n")}, false);
  WaitLimits limits = kTestLimits;
  limits.replayLimit = milliseconds(1500);
  EXPECT_EQ(run(false, limits), -1);
  EXPECT_THAT(verifyLog(), HasSubstr("FATAL ERROR: Error:  Pro/E did not finish the trail file within 1500 ms and "
                                     "was stopped.\n"));
  EXPECT_THAT(ourCadProcesses(), IsEmpty());
}

TEST_F(TrailReplayTest, CrashingReplayFails) {
  const std::string path = generic("brittle.prt", "fault verify_instances crash\n");
  generate({path}, false);
  EXPECT_EQ(run(false), -1);
  EXPECT_THAT(verifyLog(), HasSubstr("FATAL ERROR: Error:  Pro/E ended abnormally (signal 11) while replaying " +
                                     temp_ + "verifier_temp.txt.\n"));
  EXPECT_THAT(verifyLog(), HasSubstr("ERROR: Failed verification: " + path + "\n"));
}

// A start script's exit code is its own: 255 (a common "failed" of scripts) is not a
// signal, and a replay that recorded a clean trail before the script ended so is verified.
TEST_F(TrailReplayTest, StartScriptExitCodeIsNoSignal) {
  const std::string script = root_ + "/start255.sh";
  writeFile(script, "#!/bin/sh\n\"" + xtop_ + "\" \"$@\"\nexit 255\n");
  ::chmod(script.c_str(), 0755);
  setStartProgram(script);
  generate({generic("bracket.prt")}, false);
  EXPECT_EQ(run(false), 0);
  EXPECT_THAT(verifyLog(), Not(HasSubstr("ended abnormally")));
}

// Start scripts commonly start the CAD system in the background and return.
TEST_F(TrailReplayTest, StartScriptThatReturnsAtOnceIsWaitedFor) {
  const std::string script = root_ + "/background.sh";
  writeFile(script, "#!/bin/sh\n(sleep 0.3; exec \"" + xtop_ + "\" \"$@\") &\nexit 0\n");
  ::chmod(script.c_str(), 0755);
  setStartProgram(script);
  const std::string path = generic("bracket.prt");
  generate({path}, false);
  EXPECT_EQ(run(false), 0) << verifyLog();
  EXPECT_TRUE(std::filesystem::exists(path + ".1")) << "verified and saved";
  EXPECT_THAT(ourCadProcesses(), IsEmpty());
}

// The script starts no CAD process, so the wait ends at the 1000 ms replay limit, reported in
// whole seconds.
TEST_F(TrailReplayTest, LauncherThatStartsNoCadSystemFailsWithinTheBound) {
  const std::string script = root_ + "/nothing.sh";
  writeFile(script, "#!/bin/sh\nexit 0\n");
  ::chmod(script.c_str(), 0755);
  setStartProgram(script);
  generate({generic("bracket.prt")}, false);
  WaitLimits limits = kTestLimits;
  limits.replayLimit = milliseconds(1000);
  EXPECT_EQ(run(false, limits), -1);
  EXPECT_THAT(verifyLog(), HasSubstr("FATAL ERROR: Error:  " + script + " started no Pro/E within 1 seconds; nothing "
                                     "was replayed.\n"));
}

// No file exists at this path, so the launch itself fails.
TEST_F(TrailReplayTest, MissingStartProgramFails) {
  setStartProgram(root_ + "/no_such_program");
  generate({generic("bracket.prt")}, false);
  EXPECT_EQ(run(false), -1);
  EXPECT_THAT(verifyLog(), HasSubstr("FATAL ERROR: Error:  Pro/E could not be started.  Please close all instances of "
                                     "Pro/E before running this program.\n"));
}

}  // namespace
}  // namespace tambrel::testing
