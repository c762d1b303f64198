// karvo across real processes: restarting the CAD session, starts that fail, a session
// that keeps getting lost, a CAD call that hangs past its limit, and the end of the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "karvo/tests/karvo_server_fixture.h"
#include "platform/automation/runtime_settings.h"

namespace karvo::testing {
namespace {

using automation::Bstr;
using automation::testing::binary;
using automation::testing::Child;
using automation::testing::isRunning;
using toolkit::testing::readFile;
namespace fs = std::filesystem;

constexpr std::string_view kInvalidStartFile =
    "Pro/Engineer Error: Unable to launch Pro/ENGINEER\n\nThe cadStartFile variable does not refer to a valid "
    "executable.\n";

std::vector<std::string> lastOf(const std::vector<std::string>& operations, std::size_t count) {
  return {operations.end() - static_cast<std::ptrdiff_t>(std::min(count, operations.size())), operations.end()};
}

class KarvoRecoveryTest : public KarvoServerTest {
 protected:
  // Settings naming a start file that does not exist, in the installation's bin
  // directory, so that the kit's message executable is still found beside it.
  std::filesystem::path missingStartSettings() {
    return settingsFile("missing.ini",
                        "[Initialization]\ninit.file=" + (dir_.path() / "proe/bin/missing.sh").string() +
                            "\n[Watchdog]\ninit.timeout=60\noperation.timeout=45\n");
  }
};

TEST_F(KarvoRecoveryTest, RestartTwiceStartsANewCadProcessEachTime) {
  settings_ = settingsFile("limits.ini", "[Initialization]\ninit.file=" + startScript_.string() +
                                             "\n[Watchdog]\ninit.timeout=45\noperation.timeout=30\n");
  model("bolt.prt", "PRT");
  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId karvo = karvoPid();
  EXPECT_EQ(adapter_->Restart(), S_OK);
  EXPECT_EQ(adapter_->Restart(), S_OK);

  const std::vector<ktsys::ProcessId> starts = cadStarts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(std::set<ktsys::ProcessId>(starts.begin(), starts.end()).size(), 3u);
  EXPECT_FALSE(isRunning(starts[0]));
  EXPECT_FALSE(isRunning(starts[1]));
  EXPECT_EQ(cadProcessesOf(karvo), std::vector<ktsys::ProcessId>{starts[2]});
  EXPECT_EQ(lastOf(operationsIn(record()), 4),
            (std::vector<std::string>{"+PROERestart", "-PROERestart", "+PROERestart", "-PROERestart"}));
  EXPECT_EQ(limitOfLast(record(), "PROERestart"), "45") << "a restart has the start's limit";
  open("bolt.prt");
}

TEST_F(KarvoRecoveryTest, FailedRestartReturnsFailureAndLeavesItsOperationOpen) {
  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId karvo = karvoPid();
  ASSERT_EQ(cadProcessesOf(karvo).size(), 1u);
  ASSERT_EQ(adapter_->SetStartFile(Bstr(missingStartSettings().u16string()).get()), S_OK);
  EXPECT_EQ(adapter_->Restart(), E_FAIL);

  EXPECT_EQ(operationsIn(record()).back(), "+PROERestart") << "the watchdog is left to see it run out";
  EXPECT_TRUE(cadProcessesOf(karvo).empty()) << "the old session was ended";
  EXPECT_NE(serverLog(karvo).find(kInvalidStartFile), std::string::npos) << serverLog(karvo);
}

TEST_F(KarvoRecoveryTest, InitWithAMissingStartFileSucceedsAndSaysWhy) {
  model("bolt.prt", "PRT");
  settings_ = missingStartSettings();
  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId karvo = karvoPid();
  EXPECT_EQ(serverLog(karvo), kInvalidStartFile);
  EXPECT_TRUE(cadStarts().empty());
  // Without a session nothing opens, and the start is tried, and refused, again.
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  EXPECT_EQ(adapter_->Open(Bstr(modelPath("bolt.prt")).get(), member.get()), E_FAIL);
  EXPECT_EQ(serverLog(karvo), std::string(kInvalidStartFile) + std::string(kInvalidStartFile));
}

TEST_F(KarvoRecoveryTest, AttributeReadThatAlwaysLosesTheSessionRestartsItFiveTimes) {
  // Looking the model up in session crashes the CAD process; loading it does not.
  model("bolt.prt", "PRT", "param LENGTH real = 40\nfault ProMdlInit crash\n");
  ASSERT_NO_FATAL_FAILURE(start());
  open("bolt.prt");
  ASSERT_EQ(cadStarts().size(), 1u);
  auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  EXPECT_EQ(adapter_->GetAttributes(Bstr(modelPath("bolt.prt")).get(), attributes.get()), S_OK);

  const std::vector<ktsys::ProcessId> starts = cadStarts();
  ASSERT_EQ(starts.size(), 6u) << "the first start and five restarts";
  EXPECT_EQ(std::set<ktsys::ProcessId>(starts.begin(), starts.end()).size(), 6u);
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) EXPECT_FALSE(isRunning(starts[i])) << i;
  EXPECT_EQ(cadProcessesOf(karvoPid()), std::vector<ktsys::ProcessId>{starts.back()});
  // No key could be read; the parameters are read from the model loaded again.
  EXPECT_EQ(attributesOf(attributes.get()), (std::vector<Attribute>{{u"LENGTH", u"40.000000", 3}}));
  EXPECT_EQ(lastOf(operationsIn(record()), 4),
            (std::vector<std::string>{"+PROEGetRequiredAttributes", "-PROEGetRequiredAttributes",
                                      "+PROEGetAttributes", "-PROEGetAttributes"}));
}

TEST_F(KarvoRecoveryTest, SessionLostWhileItStartsDoesNotEndTheServer) {
  configureCad("fault ProCurrentWorkspaceGet crash\n");
  model("bolt.prt", "PRT");
  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId karvo = karvoPid();
  ASSERT_GT(karvo, 0);
  LONG initialized = 0;
  EXPECT_EQ(adapter_->Initialized(7, &initialized), S_OK);
  // Every start loses its session again, so nothing opens; the server stays.
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  EXPECT_EQ(adapter_->Open(Bstr(modelPath("bolt.prt")).get(), member.get()), E_FAIL);
  EXPECT_EQ(adapter_->Restart(), S_OK);
  EXPECT_TRUE(isRunning(karvo));
  EXPECT_EQ(cadStarts().size(), 3u);
}

TEST_F(KarvoRecoveryTest, CadCallHangingPastItsLimitGetsTheServerAndOnlyItsSessionKilled) {
  settings_ = settingsFile("limits.ini", "[Initialization]\ninit.file=" + startScript_.string() +
                                             "\n[Watchdog]\ninit.timeout=60\noperation.timeout=1\n");
  // A call that answers only long after the limit; the stand-in notes the delay in its
  // std.err, which tells when the bystander below is stuck too.
  configureCad("fault ProMdlRetrieve delay 60000\n");
  const fs::path stuck = model("stuck.prt", "PRT");
  // Another xtop.exe of this user, stuck on the same model, but not karvo's.
  const fs::path trail = dir_.write("bystander/open.txt", "~ Command `open_model`\n" + stuck.string() + "\n");
  Child bystander({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" \"$2\"", trail.parent_path().string(),
                   toolkit::testing::xtopPath(), trail.filename().string()});
  ASSERT_TRUE(eventually([&] {
    return readFile(trail.parent_path() / "std.err").find("delayed by") != std::string::npos;
  })) << "the bystander should be stuck";

  ASSERT_NO_FATAL_FAILURE(start());
  const ktsys::ProcessId karvo = karvoPid();
  const std::vector<ktsys::ProcessId> cad = cadProcessesOf(karvo);
  ASSERT_EQ(cad.size(), 1u);
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  EXPECT_EQ(adapter_->Open(Bstr(stuck.u16string()).get(), member.get()), RPC_E_DISCONNECTED);

  // The watchdog notes each kill once it is sent, perhaps after the call came back.
  EXPECT_TRUE(eventually([&] { return recordLines(record(), "killed").size() >= 2; }));
  const std::string log = record();
  const auto expired = recordLines(log, "expired");
  ASSERT_EQ(expired.size(), 1u) << log;
  EXPECT_EQ(expired[0].back(), "PROEOpen");
  const auto killed = recordLines(log, "killed");
  EXPECT_EQ(killed, (std::vector<std::vector<std::string>>{{"killed", std::to_string(cad[0]), "xtop.exe"},
                                                           {"killed", std::to_string(karvo), "karvo"}}))
      << log;
  EXPECT_TRUE(eventually([&] { return !isRunning(karvo) && !isRunning(cad[0]); }));
  EXPECT_TRUE(isRunning(bystander.pid())) << "an xtop.exe karvo did not start is left alone";
}

TEST_F(KarvoRecoveryTest, ExitEndsTheServerWithExitCodeZero) {
  for (const bool withSession : {true, false}) {
    SCOPED_TRACE(withSession ? "with a session" : "without a session");
    // Started here rather than by activation, so that its exit code can be read.
    Child server({binary("karvo"), "-Embedding"});
    const fs::path link = automation::classLinkPath(sandbox_.runtimeDir(), karvo::CLSID_PROEAdapter);
    const fs::path endpoint = automation::endpointPath(sandbox_.runtimeDir(), server.pid());
    ASSERT_TRUE(eventually([&] {
      std::error_code error;
      return fs::read_symlink(link, error) == endpoint;
    }));
    ASSERT_NO_FATAL_FAILURE(connect());
    std::vector<ktsys::ProcessId> cad;
    if (withSession) {
      ASSERT_EQ(adapter_->SetStartFile(Bstr(settings_.u16string()).get()), S_OK);
      ASSERT_EQ(adapter_->Init(Bstr(u"/loadpoint").get()), S_OK);
      cad = cadProcessesOf(server.pid());
      ASSERT_EQ(cad.size(), 1u);
    }
    EXPECT_EQ(adapter_->Exit(), RPC_E_DISCONNECTED) << "the call does not return";
    adapter_.reset();
    // Its output closes when it and the CAD process that shared it have ended.
    ASSERT_TRUE(server.outputEndsWithin(5000));
    EXPECT_EQ(server.wait(), 0);
    for (ktsys::ProcessId pid : cad) EXPECT_FALSE(isRunning(pid));
    EXPECT_EQ(lastOf(operationsIn(record()), 2), (std::vector<std::string>{"+PROERestart", "-PROERestart"}));
  }
}

}  // namespace
}  // namespace karvo::testing
