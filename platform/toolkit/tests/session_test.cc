// Start, status and end of a session, and what a crash, a hang or a refusal
// of the CAD process does to calls.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "common/text.h"
#include "platform/system/process.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace toolkit::testing {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

class SessionTest : public KitTest {
 protected:
  ktsys::ProcessControl& processes_ = ktsys::ProcessControl::platform();

  // True when the process ends within a few seconds.
  bool ends(int pid) {
    for (int i = 0; i < 500 && processes_.isRunning(pid); ++i) std::this_thread::sleep_for(10ms);
    return !processes_.isRunning(pid);
  }
};

TEST_F(SessionTest, StartsThroughAQuotedScriptPathWithBlanks) {
  // A start script in a directory whose name has a blank, as an installation has.
  auto script = dir_.write("my cad/bin/start.sh",
                           "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\nexec \"" +
                               xtopPath() + "\" \"$@\"\n");
  ::chmod(script.c_str(), 0755);
  ProStartOptions options;
  options.workingDirectory = work().string();
  ASSERT_EQ(kit_->ProSessionStart("\"" + script.string() + "\" -g:no_graphics -i:rpc_input", options), kOk);
  EXPECT_EQ(readFile(script.parent_path() / "args.txt"), "-g:no_graphics\n-i:rpc_input\n");
  EXPECT_EQ(kit_->ProSessionStatusGet(), kOk);
  // It runs as xtop.exe in the working directory it was given, and writes its output there.
  int pid = kit_->cadProcessId();
  EXPECT_THAT(processes_.findByName("xtop.exe"), ::testing::Contains(pid));
  std::u16string current;
  ASSERT_EQ(kit_->ProDirectoryCurrentGet(current), kOk);
  EXPECT_EQ(common::toNarrow(current), work().string() + "/");
  EXPECT_THAT(readFile(work() / "std.out"), HasSubstr("started"));
  EXPECT_TRUE(std::filesystem::exists(work() / "std.err"));

  EXPECT_EQ(kit_->ProSessionEnd(), kOk);
  EXPECT_TRUE(ends(pid));
}

TEST_F(SessionTest, ExampleInstallationStarts) {
  const std::filesystem::path examples = KT_EXAMPLES_DIR;
  ::setenv(kMessageExecutableVariable, (examples / "proe/i486_nt/obj/pro_comm_msg.exe").c_str(), 1);
  ProStartOptions options;
  options.workingDirectory = work().string();
  ASSERT_EQ(kit_->ProSessionStart((examples / "proe/bin/start.sh").string() + " -g:no_graphics -i:rpc_input",
                                  options),
            kOk);
  // A copy of the sample models: the session's std.out and std.err follow it
  // there, and must not land in the source tree.
  std::filesystem::copy(examples / "models", models(), std::filesystem::copy_options::recursive);
  ASSERT_EQ(kit_->ProDirectoryChange(common::toUtf16(models().string())), kOk);
  ProMdl plate;
  ASSERT_EQ(kit_->ProMdlRetrieve(u"plate", kMdlAssembly, plate), kOk);
  ProMdldata data;
  ASSERT_EQ(kit_->ProMdldataGet(plate, data), kOk);
  EXPECT_EQ(data.name, u"PLATE");
}

TEST_F(SessionTest, StartFailsWithoutHangingOrLeavingProcesses) {
  // A program that runs but never answers, under a name no other process has.
  auto silent = dir_.path() / "silent-cad.exe";
  std::filesystem::copy_file("/bin/sleep", silent);
  struct Case {
    const char* what;
    std::string command;
    Status expected;
  };
  const Case cases[] = {
      {"empty command", "  ", kBadInputs},
      {"missing program", (dir_.path() / "no-such-cad").string() + " -g:no_graphics", kStartFailed},
      {"program that ends", "/bin/true -g:no_graphics -i:rpc_input", kStartFailed},
      {"program that never answers", silent.string() + " 60", kStartFailed},
  };
  ProStartOptions options;
  options.readyTimeout = 300ms;
  for (const auto& c : cases) {
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(kit_->ProSessionStart(c.command, options), c.expected) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << c.what;
    EXPECT_EQ(kit_->ProSessionStatusGet(), kCommError) << c.what;
  }
  EXPECT_THAT(processes_.findByName("silent-cad.exe"), ::testing::IsEmpty());
}

TEST_F(SessionTest, StartRequiresTheMessageExecutable) {
  ::unsetenv(kMessageExecutableVariable);
  EXPECT_EQ(start(), kNoMessageExecutable);
  ::setenv(kMessageExecutableVariable, (dir_.path() / "absent.exe").c_str(), 1);
  EXPECT_EQ(start(), kNoMessageExecutable);
  ::setenv(kMessageExecutableVariable, dir_.path().c_str(), 1);  // a directory is not a file
  EXPECT_EQ(start(), kNoMessageExecutable);
  EXPECT_FALSE(std::filesystem::exists(work() / "std.out"));  // nothing was started
}

TEST_F(SessionTest, StatusEndAndAFreshStart) {
  EXPECT_EQ(kit_->ProSessionStatusGet(), kCommError);  // nothing started yet
  EXPECT_EQ(kit_->ProSessionEnd(), kCommError);
  std::u16string dir;
  EXPECT_EQ(kit_->ProDirectoryCurrentGet(dir), kCommError);

  ASSERT_EQ(start(), kOk);
  int first = kit_->cadProcessId();
  EXPECT_EQ(kit_->ProSessionStatusGet(), kOk);
  EXPECT_EQ(start(), kBadContext);  // a running session is not replaced
  EXPECT_EQ(kit_->ProSessionEnd(), kOk);
  EXPECT_TRUE(ends(first));
  EXPECT_EQ(kit_->cadProcessId(), 0);
  EXPECT_EQ(kit_->ProSessionStatusGet(), kCommError);
  EXPECT_EQ(kit_->ProSessionEnd(), kCommError);  // harmless a second time
  EXPECT_EQ(kit_->ProDirectoryCurrentGet(dir), kCommError);

  ASSERT_EQ(start(), kOk);
  EXPECT_NE(kit_->cadProcessId(), first);
  EXPECT_EQ(kit_->ProDirectoryCurrentGet(dir), kOk);
}

TEST_F(SessionTest, ProcessKilledFromOutsideIsLostAtTheNextCall) {
  ASSERT_EQ(start(), kOk);
  int pid = kit_->cadProcessId();
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(ends(pid));
  std::u16string dir;
  EXPECT_EQ(kit_->ProDirectoryCurrentGet(dir), kCommError);
  EXPECT_EQ(kit_->ProSessionStatusGet(), kCommError);
  EXPECT_EQ(kit_->ProSessionEnd(), kCommError);  // reaps what is left, harmlessly
  ASSERT_EQ(start(), kOk);
  EXPECT_EQ(kit_->ProSessionStatusGet(), kOk);
}

TEST_F(SessionTest, CrashDuringACallLosesTheSessionUntilANewStart) {
  writeModel("good.prt", "PRT");
  writeModel("crashing.prt", "PRT", "fault ProMdlRetrieve crash\n");
  startInModels();
  int pid = kit_->cadProcessId();
  ProMdl mdl;
  EXPECT_EQ(kit_->ProMdlRetrieve(u"crashing", kMdlPart, mdl), kCommError);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(kit_->ProMdlRetrieve(u"good", kMdlPart, mdl), kCommError);
  EXPECT_EQ(kit_->ProSessionStatusGet(), kCommError);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);  // at once, not after a wait
  EXPECT_TRUE(ends(pid));
  EXPECT_THAT(readFile(models() / "std.err"), HasSubstr("crashes"));

  // A new start while the old session is lost cleans it up and works.
  startInModels();
  EXPECT_EQ(kit_->ProMdlRetrieve(u"good", kMdlPart, mdl), kOk);
}

TEST_F(SessionTest, HangBlocksTheCallUntilTheProcessIsKilled) {
  writeModel("part.prt", "PRT");
  startInModels("fault ProMdlSave hang\n");
  ProMdl mdl = retrieve(u"part", kMdlPart);
  auto call = std::async(std::launch::async, [&] { return kit_->ProMdlSave(mdl); });
  // The kit sets no limit of its own: the call still waits.
  EXPECT_EQ(call.wait_for(1500ms), std::future_status::timeout);
  int pid = kit_->cadProcessId();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);  // what a watchdog does
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(call.get(), kCommError);
  EXPECT_EQ(kit_->ProMdlSave(mdl), kCommError);
}

TEST_F(SessionTest, EndIsBoundedForAProcessThatDoesNotEnd) {
  startInModels("fault ProSessionEnd hang\n");
  int pid = kit_->cadProcessId();
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(kit_->ProSessionEnd(), kCommError);  // it did not end on request
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  EXPECT_TRUE(ends(pid));
  EXPECT_EQ(kit_->ProSessionStatusGet(), kCommError);
}

TEST_F(SessionTest, RefusedOperationFailsAloneAndTheSessionGoesOn) {
  writeModel("part.prt", "PRT", "param COST real = 1.5\n");
  startInModels("fault ProParameterValueGet refuse\n");
  ProMdl mdl = retrieve(u"part", kMdlPart);
  ProParameter param;
  ASSERT_EQ(kit_->ProParameterInit(itemOf(mdl), u"COST", param), kOk);
  ProParamvalue value;
  EXPECT_EQ(kit_->ProParameterValueGet(param, value), kGeneralError);
  EXPECT_EQ(kit_->ProSessionStatusGet(), kOk);
  EXPECT_THAT(readFile(models() / "std.err"), HasSubstr("ProParameterValueGet refused"));
}

TEST_F(SessionTest, PerModelFaultAffectsOnlyThatModel) {
  writeModel("good.prt", "PRT");
  writeModel("stubborn.prt", "PRT", "fault ProMdlSave refuse\n");
  startInModels();
  EXPECT_EQ(kit_->ProMdlSave(retrieve(u"stubborn", kMdlPart)), kGeneralError);
  EXPECT_EQ(kit_->ProMdlSave(retrieve(u"good", kMdlPart)), kOk);
}

}  // namespace
}  // namespace toolkit::testing
