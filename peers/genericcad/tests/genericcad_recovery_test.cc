// genericcad's recovery across real processes: when karvo dies under a call (killed, or
// killed by the watchdog over a hung model), that call fails and the next one runs on a
// new karvo, handed a watchdog, the start file and the loadpoint again.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "peers/genericcad/tests/genericcad_server_fixture.h"

namespace genericcad::testing {
namespace {

using automation::Bstr;
using automation::testing::isRunning;
using karvo::testing::eventually;
using karvo::testing::numberOf;
using karvo::testing::operationsIn;
using karvo::testing::recordLines;
using karvo::testing::textOf;

TEST_F(GenericCadServerTest, KilledAdapterFailsOneCallAndTheNextRunsOnANewOne) {
  model("bolt.prt", "PRT");
  ASSERT_NO_FATAL_FAILURE(startGeneric());
  openThroughGeneric("bolt.prt");
  const ktsys::ProcessId first = karvoPid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(registeredAdapters(), std::vector<ktsys::ProcessId>{first});
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return !isRunning(first); }));

  auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  const HRESULT failed = generic_->GetAttributes(Bstr(modelPath("bolt.prt")).get(), attributes.get());
  EXPECT_TRUE(isServerGone(failed)) << std::hex << failed;
  EXPECT_EQ(karvoPid(), 0) << "the failing call starts nothing";

  auto bolt = openThroughGeneric("bolt.prt");
  EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, bolt.get()), u"BOLT-PRT");
  const ktsys::ProcessId second = karvoPid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(registeredAdapters(), (std::vector<ktsys::ProcessId>{first, second})) << "registered again";
  EXPECT_EQ(cadStarts().size(), 2u) << "started with the start file again";
  const std::vector<std::string> operations = operationsIn(record());
  EXPECT_EQ(std::vector<std::string>(operations.end() - 4, operations.end()),
            (std::vector<std::string>{"+PROEInitCADSystem", "-PROEInitCADSystem", "+PROEOpen", "-PROEOpen"}));
}

TEST_F(GenericCadServerTest, HungModelCostsThatModelOnly) {
  settings_ = settingsFile("limits.ini", "[Initialization]\ninit.file=" + startScript_.string() +
                                             "\n[Watchdog]\ninit.timeout=60\noperation.timeout=1\n");
  model("stuck.prt", "PRT", "fault ProMdlRetrieve hang\n");
  model("bolt.prt", "PRT");
  ASSERT_NO_FATAL_FAILURE(startGeneric());
  const ktsys::ProcessId first = karvoPid();
  const std::vector<ktsys::ProcessId> cad = karvo::testing::cadProcessesOf(first);
  ASSERT_EQ(cad.size(), 1u);

  auto stuck = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  const HRESULT failed = generic_->Open(Bstr(modelPath("stuck.prt")).get(), stuck.get());
  EXPECT_TRUE(isServerGone(failed)) << std::hex << failed;
  // Each kill is noted after it is sent, so the call may fail before the notes are written.
  EXPECT_TRUE(eventually([&] { return recordLines(record(), "killed").size() >= 2; }));
  const std::string log = record();
  const auto expired = recordLines(log, "expired");
  ASSERT_EQ(expired.size(), 1u) << log;
  EXPECT_EQ(expired[0].back(), "PROEOpen");
  EXPECT_EQ(recordLines(log, "killed"),
            (std::vector<std::vector<std::string>>{{"killed", std::to_string(cad[0]), "xtop.exe"},
                                                   {"killed", std::to_string(first), "karvo"}}))
      << log;
  EXPECT_TRUE(eventually([&] { return !isRunning(first) && !isRunning(cad[0]); }));

  auto bolt = openThroughGeneric("bolt.prt");
  EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, bolt.get()), u"BOLT-PRT");
  EXPECT_EQ(numberOf(&ICoCADMember::GetType, bolt.get()), 1);
  EXPECT_EQ(registeredAdapters(), (std::vector<ktsys::ProcessId>{first, karvoPid()}));
  EXPECT_EQ(generic_->Close(Bstr(modelPath("bolt.prt")).get()), S_OK);
}

TEST_F(GenericCadServerTest, AnotherClientsExitFailsTheModelInFlight) {
  model("bolt.prt", "PRT");
  ASSERT_NO_FATAL_FAILURE(startGeneric());
  auto bolt = openThroughGeneric("bolt.prt");
  ASSERT_EQ(generic_->CreateParameter(bolt.get(), Bstr(u"NOTE").get()), S_OK);
  const automation::ComPtr<IGenericCADAdapter> first = generic_;
  const ktsys::ProcessId karvo = karvoPid();

  // A second client of the same servers ends the CAD system: the one karvo, with the
  // session that held the first client's change.
  ASSERT_NO_FATAL_FAILURE(startGeneric());
  ASSERT_EQ(karvoPid(), karvo) << "both clients share one karvo";
  EXPECT_EQ(generic_->Exit(), S_OK);
  ASSERT_TRUE(eventually([&] { return !isRunning(karvo); }));

  // The first client's save fails, whether it finds the adapter gone or a new one that
  // never saw the model.
  EXPECT_TRUE(isServerGone(first->Save(bolt.get())));
  EXPECT_EQ(first->Save(bolt.get()), E_FAIL);
  EXPECT_EQ(first->SetParameterValue(bolt.get(), Bstr(u"NOTE").get(), Bstr(u"x").get()), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "models/bolt.prt.1"));
}

}  // namespace
}  // namespace genericcad::testing
