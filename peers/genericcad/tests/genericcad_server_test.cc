// genericcad across real processes: registration, operations reaching karvo and the CAD
// stand-in, what it refuses, Exit, and its own end once no client holds it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "peers/genericcad/tests/genericcad_server_fixture.h"
#include "platform/automation/registry.h"

namespace genericcad::testing {
namespace {

using automation::Bstr;
using automation::testing::binary;
using automation::testing::isRunning;
using karvo::testing::Attribute;
using karvo::testing::attributesOf;
using karvo::testing::eventually;
using karvo::testing::numberOf;
using karvo::testing::operationsIn;
using karvo::testing::recordLines;
using karvo::testing::textOf;
namespace fs = std::filesystem;

// The key of the generic adapter's class, as registerServer writes it.
const std::string kClassKey = "CLSID\\{3A21E3B5-E1C4-4E37-873F-2E0DFA27A24E}";

TEST_F(GenericCadServerTest, RegistersItsClassAndRemovesItAgain) {
  automation::RegistryStore store(sandbox_.registryFile());
  std::string value;
  // SetUp already ran -RegServer, so the class name is there, and LocalServer32 must hold the
  // canonical path of the executable.
  EXPECT_EQ(store.getValue(kClassKey, "", value), S_OK);
  EXPECT_EQ(value, "GenericCADAdapter Class");
  EXPECT_EQ(store.getValue(kClassKey + "\\LocalServer32", "", value), S_OK);
  EXPECT_EQ(value, fs::canonical(binary("genericcad")).string());

  // -serve is no switch, so parsing fails and main returns 2 without touching the registry.
  EXPECT_EQ(automation::testing::run({binary("genericcad"), "-serve"}), 2) << "an unknown argument";
  // The slash form in lower case must unregister too.
  ASSERT_EQ(automation::testing::run({binary("genericcad"), "/unregserver"}), 0);
  automation::RegistryTree tree;
  ASSERT_EQ(store.read(tree), S_OK);
  EXPECT_EQ(tree.find(kClassKey), nullptr);
  // Removal takes only genericcad's class key; another class under the kept CLSID key stays.
  EXPECT_NE(tree.find("CLSID\\{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}"), nullptr) << "karvo's class stays";
}

TEST_F(GenericCadServerTest, OperationsReachKarvoAndTheirResultsComeBack) {
  model("bracket.prt", "PRT", "param MATERIAL text = steel\n");
  model("bolt.prt", "PRT");
  model("plate.asm", "ASM", "component bolt.prt\ncomponent bolt.prt suppressed\n");
  ASSERT_NO_FATAL_FAILURE(startGeneric());

  auto bracket = openThroughGeneric("bracket.prt");
  EXPECT_EQ(textOf(&ICoCADMember::GetName, bracket.get()), u"bracket.prt");
  EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, bracket.get()), u"BRACKET-PRT");
  EXPECT_EQ(numberOf(&ICoCADMember::GetType, bracket.get()), 1);
  auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  ASSERT_EQ(generic_->GetAttributes(Bstr(modelPath("bracket.prt")).get(), attributes.get()), S_OK);
  const std::vector<Attribute> received = attributesOf(attributes.get());
  // Six attributes come back, with the document number second and the model's own MATERIAL
  // parameter last.
  ASSERT_EQ(received.size(), 6u);
  EXPECT_EQ(received[1], (Attribute{u"SP:DOC_NR", u"BRACKET-PRT", 0}));
  EXPECT_EQ(received[5], (Attribute{u"MATERIAL", u"steel", 0}));
  EXPECT_EQ(generic_->Close(Bstr(modelPath("bracket.prt")).get()), S_OK);

  openThroughGeneric("plate.asm");
  auto parent = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  auto children = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
  // The parent passed in is empty, and the call fills it from plate.asm, the model opened last.
  ASSERT_EQ(generic_->GetMemberChildren(parent.get(), children.get()), S_OK);
  EXPECT_EQ(textOf(&ICoCADMember::GetName, parent.get()), u"plate.asm") << "the parent is filled in";
  LONG count = 0;
  ASSERT_EQ(children->Size(&count), S_OK);
  ASSERT_EQ(count, 2);
  for (LONG i = 0; i < count; ++i) {
    auto child = create<ICoCADMember>(karvo::CLSID_CoCADMember);
    ASSERT_EQ(children->GetAt(i, child.get()), S_OK);
    EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, child.get()), u"BOLT-PRT") << i;
    // The suppressed flag of child i equals i: the first child is not suppressed, the second is,
    // as in plate.asm.
    EXPECT_EQ(numberOf(&ICoCADMember::GetIsSuppressed, child.get()), i) << i;
  }
  EXPECT_EQ(generic_->Erase(Bstr(modelPath("plate.asm")).get()), S_OK);
  EXPECT_EQ(generic_->Close(Bstr(modelPath("plate.asm")).get()), S_OK);
  EXPECT_EQ(generic_->Close(Bstr(modelPath("plate.asm")).get()), E_FAIL) << "karvo's own answer: nothing open";

  // karvo registered itself with the watchdog genericcad handed it, and reported each
  // operation there.
  const std::string log = record();
  EXPECT_EQ(registeredAdapters(), std::vector<ktsys::ProcessId>{karvoPid()}) << log;
  const auto childNames = recordLines(log, "child");
  ASSERT_EQ(childNames.size(), 1u) << log;
  EXPECT_EQ(childNames[0].back(), "xtop.exe");
  // Each operation is logged with + when it begins and - when it ends, and GetMemberChildren's
  // pair encloses the GetChildren pair it causes.
  EXPECT_EQ(operationsIn(log),
            (std::vector<std::string>{"+PROEInitCADSystem", "-PROEInitCADSystem", "+PROEOpen", "-PROEOpen",
                                      "+PROEGetRequiredAttributes", "-PROEGetRequiredAttributes",
                                      "+PROEGetAttributes", "-PROEGetAttributes", "+PROEOpen", "-PROEOpen",
                                      "+PROEGetMemberChildren", "+PROEGetChildren", "-PROEGetChildren",
                                      "-PROEGetMemberChildren", "+PROEErase", "-PROEErase"}));
}

TEST_F(GenericCadServerTest, RefusesWhatItDoesNotServe) {
  ASSERT_NO_FATAL_FAILURE(connectGeneric());
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  // Before CAD system 7 is started, nothing goes anywhere.
  EXPECT_EQ(generic_->Open(Bstr(modelPath("bolt.prt")).get(), member.get()), CO_E_NOTINITIALIZED);
  EXPECT_EQ(generic_->Exit(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(generic_->InitCADSystems(), S_OK);
  EXPECT_EQ(generic_->InitCADSystem(3), E_INVALIDARG);
  EXPECT_EQ(generic_->SetStartFile(0, Bstr(settings_.u16string()).get()), E_INVALIDARG);
  EXPECT_EQ(karvoPid(), 0) << "no CAD system was started";

  ASSERT_NO_FATAL_FAILURE(startGeneric());
  // After the start, the reserved methods still answer E_NOTIMPL and another system number is
  // still refused.
  EXPECT_EQ(generic_->Reserved13(), E_NOTIMPL);
  EXPECT_EQ(generic_->Reserved15(), E_NOTIMPL);
  EXPECT_EQ(generic_->Reserved16(), E_NOTIMPL);
  EXPECT_EQ(generic_->Reserved18(), E_NOTIMPL);
  EXPECT_EQ(generic_->Reserved19(), E_NOTIMPL);
  EXPECT_EQ(generic_->Reserved20(), E_NOTIMPL);
  EXPECT_EQ(generic_->InitCADSystem(4), E_INVALIDARG);
}

TEST_F(GenericCadServerTest, ExitEndsKarvoAndItsSession) {
  ASSERT_NO_FATAL_FAILURE(startGeneric());
  const ktsys::ProcessId karvo = karvoPid();
  ASSERT_GT(karvo, 0);
  const std::vector<ktsys::ProcessId> cad = karvo::testing::cadProcessesOf(karvo);
  ASSERT_EQ(cad.size(), 1u);
  EXPECT_EQ(generic_->Exit(), S_OK);
  EXPECT_TRUE(eventually([&] { return !isRunning(karvo); }));
  // The CAD process must already be gone once karvo is, with no wait of its own.
  EXPECT_FALSE(isRunning(cad[0]));
  const std::vector<std::string> operations = operationsIn(record());
  ASSERT_GE(operations.size(), 2u);
  // Exit reaches karvo as a Restart, the last operation in the watchdog's record.
  EXPECT_EQ(operations[operations.size() - 2], "+PROERestart");
  EXPECT_EQ(operations.back(), "-PROERestart");
  // The adapter is forgotten: nothing runs until CAD system 7 is started again.
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  EXPECT_EQ(generic_->Open(Bstr(modelPath("bolt.prt")).get(), member.get()), CO_E_NOTINITIALIZED);
  EXPECT_EQ(karvoPid(), 0);
}

TEST_F(GenericCadServerTest, EndsOnItsOwnOnceNoClientHoldsIt) {
  // The class is registered again with a 200 ms linger time, so the test need not wait the 5000 ms
  // default.
  sandbox_.registerServer("{3A21E3B5-E1C4-4E37-873F-2E0DFA27A24E}", "\"" + binary("genericcad") + "\" -linger-ms 200");
  ASSERT_NO_FATAL_FAILURE(connectGeneric());
  const ktsys::ProcessId server = genericPid();
  ASSERT_GT(server, 0);
  // Twice the linger time passes while the client still holds its object, so an early end would
  // show.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(isRunning(server)) << "it stays while a client holds its object";
  const fs::path log = fs::path(sandbox_.runtimeDir()) / "logs" / ("genericcad." + std::to_string(server) + ".log");
  EXPECT_TRUE(fs::exists(log)) << "its standard output and error go here while it runs";
  // Releasing the only reference leaves genericcad with no held object, which starts its linger
  // time.
  generic_.reset();
  EXPECT_TRUE(eventually([&] { return !isRunning(server); })) << "it should end after its linger time";
  // A server that ends without writing anything (a sanitizer's report, say) leaves no log.
  EXPECT_TRUE(eventually([&] { return !fs::exists(log); })) << toolkit::testing::readFile(log);
}

}  // namespace
}  // namespace genericcad::testing
