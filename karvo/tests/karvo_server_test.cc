// karvo across real processes: registration, the command line, opening a model, its
// attributes and children, a second client, a killed session and Exit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <signal.h>
#include <thread>

#include "karvo/tests/karvo_server_fixture.h"
#include "karvo/tests/registry_entries.h"
#include "common/text.h"
#include "karvo/interfaces/watchdog_client.h"
#include "platform/automation/object.h"
#include "platform/automation/registry.h"

namespace karvo::testing {
namespace {

using automation::Bstr;
using automation::ComPtr;
using automation::testing::binary;
using automation::testing::Child;
namespace fs = std::filesystem;

// Runs the karvo server in separate processes through the fixture: a test writes model files with
// model(), starts the server and an adapter with start(), calls the adapter and checks the result
// codes, the objects it fills in and the record that the CAD session keeps. In that record each
// operation shows as a begin line "+Name" and an end line "-Name", which operationsIn extracts in
// call order, so nesting and calls that report no operation can both be checked. The last test
// hands the adapter RecordingWatchdog, which logs each watchdog call as one string, to check
// registration and which methods begin operations.
TEST_F(KarvoServerTest, RegistrationWritesTheEntriesAndUnregistrationKeepsTheParents) {
  // The store reads the sandbox's registry file, where the entries are expected to be present
  // before this test registers anything.
  automation::RegistryStore store(sandbox_.registryFile());
  const std::string& clsid = karvo::testing::kAdapterClassKey;
  auto entries = karvo::testing::registeredEntries();
  // The server path is added here rather than in registeredEntries because it is the canonical
  // path of the built karvo binary.
  entries.push_back({clsid + "\\LocalServer32", "", fs::canonical(binary("karvo")).string()});
  for (const auto& e : entries) {
    std::string value;
    // The key is streamed into the message so that a failure names the entry.
    EXPECT_EQ(store.getValue(e.key, e.name, value), S_OK) << e.key;
    EXPECT_EQ(value, e.value) << e.key;
  }
  automation::RegistryTree tree;
  ASSERT_EQ(store.read(tree), S_OK);
  // These two keys are checked only for existence, since their values are not listed.
  EXPECT_NE(tree.find(clsid + "\\Programmable"), nullptr);
  EXPECT_NE(tree.find("TypeLib\\{ABC2F049-8B6B-459A-8DC8-E12482F971AA}"), nullptr);

  // Unregistration runs as its own process and must exit with 0.
  ASSERT_EQ(automation::testing::run({binary("karvo"), "/unregserver"}), 0);
  // Read again, because the tree read above still holds the state from before unregistration.
  ASSERT_EQ(store.read(tree), S_OK);
  for (const std::string& gone : karvo::testing::unregisteredKeys())
    EXPECT_EQ(tree.find(gone), nullptr) << gone;
  // AppID is the parent of two removed keys and must survive their removal.
  EXPECT_NE(tree.find("AppID"), nullptr);
  EXPECT_NE(tree.find("CLSID"), nullptr);  // cadobjects' classes are still there
}

TEST_F(KarvoServerTest, RegServerFollowedByAWordServes) {
  // A registration switch followed by another word is not taken as a registration request, so the
  // process keeps running.
  Child server({binary("karvo"), "-RegServer", "foo"});
  // 300 ms gives a registering run time to finish; a process still alive after that is taken as
  // serving.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(automation::testing::isRunning(server.pid())) << "it should serve, not register and end";
}

TEST_F(KarvoServerTest, OpensAPartAndReportsItsAttributes) {
  // Four parameters, one of each type checked below: text, real, integer and yesno.
  model("bracket.prt", "PRT", "param MATERIAL text = steel\nparam MASS real = 1.5\nparam HOLES integer = 4\n"
                              "param PAINTED yesno = yes\n");
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  const std::u16string path = (dir_.path() / "models/bracket.prt").u16string();
  ASSERT_EQ(adapter_->Open(Bstr(path).get(), member.get()), S_OK);
  EXPECT_EQ(textOf(&ICoCADMember::GetName, member.get()), u"bracket.prt");
  // The document number is the upper-cased file name with the dot turned into a dash:
  // "bracket.prt" gives "BRACKET-PRT".
  EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, member.get()), u"BRACKET-PRT");
  EXPECT_EQ(textOf(&ICoCADMember::GetFamilyType, member.get()), u"individual");
  EXPECT_EQ(textOf(&ICoCADMember::GetCADSystem, member.get()), u"proe");
  LONG type = 0;
  // The return code is not checked; type starts at 0, so a failed call also fails the expectation.
  member->GetType(&type);
  EXPECT_EQ(type, 1);

  auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  ASSERT_EQ(adapter_->GetAttributes(Bstr(path).get(), attributes.get()), S_OK);
  const std::vector<Attribute> received = attributesOf(attributes.get());
  // Nine entries: four fixed SP: attributes, the view vector, then the model's four parameters in
  // file order.
  ASSERT_EQ(received.size(), 9u);
  EXPECT_EQ(received[0], (Attribute{u"SP:PART_NR", u"BRACKET-PRT", 0}));
  EXPECT_EQ(received[1], (Attribute{u"SP:DOC_NR", u"BRACKET-PRT", 0}));
  EXPECT_EQ(received[2], (Attribute{u"SP:PART_NAME", u"BRACKET", 0}));
  EXPECT_EQ(received[3], (Attribute{u"SP:DOC_NAME", u"bracket.prt", 0}));
  // Only the name of the view vector is checked; its value is not pinned.
  EXPECT_EQ(received[4].name, u"*VIEW_VECTOR");
  EXPECT_EQ(received[5], (Attribute{u"MATERIAL", u"steel", 0}));
  // The third field is a type code: text 0, yesno 1, integer 2, real 3. Reals carry six decimals,
  // so 1.5 reads "1.500000", and yes reads "1".
  EXPECT_EQ(received[6], (Attribute{u"MASS", u"1.500000", 3}));
  EXPECT_EQ(received[7], (Attribute{u"HOLES", u"4", 2}));
  EXPECT_EQ(received[8], (Attribute{u"PAINTED", u"1", 1}));

  // Initialization runs first, during start(); GetAttributes asks for the required attributes
  // before the model's own.
  EXPECT_EQ(operationsIn(record()),
            (std::vector<std::string>{"+PROEInitCADSystem", "-PROEInitCADSystem", "+PROEOpen", "-PROEOpen",
                                      "+PROEGetRequiredAttributes", "-PROEGetRequiredAttributes",
                                      "+PROEGetAttributes", "-PROEGetAttributes"}));
  // The start reports the start limit, every other operation the operation limit.
  std::vector<std::string> limits;
  // Fields 3 and 4 of a begin line are the operation name and its limit.
  for (const auto& begin : recordLines(record(), "begin")) limits.push_back(begin[3] + " " + begin[4]);
  EXPECT_EQ(limits, (std::vector<std::string>{"PROEInitCADSystem 60", "PROEOpen 45", "PROEGetRequiredAttributes 45",
                                              "PROEGetAttributes 45"}));
}

TEST_F(KarvoServerTest, UnopenableFileFallsBackAndLeavesNoCurrentMember) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  const std::u16string path = (dir_.path() / "models/absent.prt").u16string();
  // The record shows two open pairs for this one call, so the open is tried a second time before
  // it fails.
  EXPECT_EQ(adapter_->Open(Bstr(path).get(), member.get()), E_FAIL);
  EXPECT_EQ(textOf(&ICoCADMember::GetName, member.get()), u"");
  LONG quantity = 0, regenerable = 0;
  member->GetQuantity(&quantity);
  member->GetIsRegenerable(&regenerable);
  // The member stays at its defaults, quantity 1 and regenerable 1, since nothing was opened.
  EXPECT_EQ(quantity, 1);
  EXPECT_EQ(regenerable, 1);
  auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  // Without a current member, GetAttributes and Close fail and add no operation to the record, as
  // the list below shows.
  EXPECT_EQ(adapter_->GetAttributes(Bstr(path).get(), attributes.get()), E_FAIL);
  EXPECT_EQ(adapter_->Close(), E_FAIL);
  EXPECT_EQ(operationsIn(record()),
            (std::vector<std::string>{"+PROEInitCADSystem", "-PROEInitCADSystem", "+PROEOpen", "-PROEOpen",
                                      "+PROEOpen", "-PROEOpen"}));
}

TEST_F(KarvoServerTest, ChildrenFollowTheLinksOfTheParent) {
  model("bolt.prt", "PRT");
  model("nut.prt", "PRT");
  // Four component lines: bolt twice, nut marked suppressed, and washer, which has no model file.
  model("plate.asm", "ASM", "component bolt.prt\ncomponent bolt.prt\ncomponent nut.prt suppressed\n"
                            "component washer.prt\n");
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  ASSERT_EQ(adapter_->Open(Bstr((dir_.path() / "models/plate.asm").u16string()).get(), member.get()), S_OK);
  auto children = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
  // The parent is a fresh object; GetMemberChildren fills it with the current member, the assembly
  // opened above.
  auto parent = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  ASSERT_EQ(adapter_->GetMemberChildren(parent.get(), children.get()), S_OK);
  LONG count = 0;
  children->Size(&count);
  // One child per component line: the repeated bolt is not merged and washer is listed although
  // its file is missing.
  ASSERT_EQ(count, 4);
  const struct {
    std::u16string docNr;
    LONG suppressed;
  } expected[] = {{u"BOLT-PRT", 0}, {u"BOLT-PRT", 0}, {u"NUT-PRT", 1}, {u"WASHER-PRT", 0}};
  for (LONG i = 0; i < count; ++i) {
    auto child = create<ICoCADMember>(karvo::CLSID_CoCADMember);
    ASSERT_EQ(children->GetAt(i, child.get()), S_OK);
    EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, child.get()), expected[i].docNr) << i;
    LONG suppressed = -1, quantity = 0;
    child->GetIsSuppressed(&suppressed);
    child->GetQuantity(&quantity);
    EXPECT_EQ(suppressed, expected[i].suppressed) << i;
    // Each child reports quantity 1, even the bolt that is listed twice.
    EXPECT_EQ(quantity, 1) << i;
  }
  EXPECT_EQ(textOf(&ICoCADMember::GetName, parent.get()), u"plate.asm");
  const std::vector<std::string> operations = operationsIn(record());
  // The last four operations show the children lookup nested inside the member-children operation.
  const std::vector<std::string> tail(operations.end() - 4, operations.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"+PROEGetMemberChildren", "+PROEGetChildren", "-PROEGetChildren",
                                            "-PROEGetMemberChildren"}));
}

TEST_F(KarvoServerTest, KilledSessionIsRestartedByTheNextOpen) {
  model("bolt.prt", "PRT");
  ASSERT_NO_FATAL_FAILURE(start());
  auto& processes = ktsys::ProcessControl::platform();
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  const std::u16string path = (dir_.path() / "models/bolt.prt").u16string();
  ASSERT_EQ(adapter_->Open(Bstr(path).get(), member.get()), S_OK);
  // The session of this test is the one xtop.exe whose working directory is the loadpoint.
  ktsys::ProcessId ours = 0;
  for (auto pid : processes.findByName("xtop.exe")) {
    std::error_code error;
    // The working directory is read from /proc; a process that has ended or cannot be read sets
    // error and is skipped.
    const fs::path cwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
    // The loadpoint is a direct subdirectory of this test's directory, which tells this session
    // apart from those of other tests.
    if (!error && cwd.parent_path() == dir_.path()) ours = pid;
  }
  ASSERT_GT(ours, 0);
  // SIGKILL ends the CAD process with no chance to shut down, as a crash would.
  kill(ours, SIGKILL);
  // Gives the process time to end before the next call finds it gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The open succeeds by starting a new session, and the member is filled as before.
  EXPECT_EQ(adapter_->Open(Bstr(path).get(), member.get()), S_OK);
  EXPECT_EQ(textOf(&ICoCADMember::GetDocNR, member.get()), u"BOLT-PRT");
}

TEST_F(KarvoServerTest, SecondClientSharesTheServerAndItsSession) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The first adapter is kept so that it can still be called once a second one exists.
  ComPtr<ISpecificCADAdapter> first = adapter_;
  const auto serversBefore = sandbox_.serverPids();
  ASSERT_NO_FATAL_FAILURE(start());
  // An unchanged set of server processes means the running karvo served the second adapter.
  EXPECT_EQ(sandbox_.serverPids(), serversBefore) << "no new server for the second adapter";
  LONG initialized = 0;
  // The first adapter still reports the shared session as initialized after the second was made.
  EXPECT_EQ(first->Initialized(7, &initialized), S_OK);
  EXPECT_EQ(initialized, 1);
}

TEST_F(KarvoServerTest, ExitEndsTheSessionAndTheServer) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto servers = sandbox_.serverPids();
  // karvoPid and cadProcessesOf find the server and the single CAD process it started.
  const ktsys::ProcessId karvo = karvoPid();
  ASSERT_GT(karvo, 0);
  const std::vector<ktsys::ProcessId> cad = cadProcessesOf(karvo);
  ASSERT_EQ(cad.size(), 1u);
  // The server ends during the call, so the caller sees the connection dropped rather than S_OK.
  EXPECT_EQ(adapter_->Exit(), RPC_E_DISCONNECTED);
  // Drops the test's last reference to the adapter.
  adapter_.reset();
  // Polls up to 200 times 10 ms, about 2 s, for the set of server processes to shrink.
  for (int i = 0; i < 200 && sandbox_.serverPids().size() == servers.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_LT(sandbox_.serverPids().size(), servers.size()) << "karvo should have ended";
  EXPECT_TRUE(eventually([&] { return !automation::testing::isRunning(karvo); }));
  // Checked once, without waiting, after karvo has ended: the session must already be gone by
  // then.
  EXPECT_FALSE(automation::testing::isRunning(cad[0])) << "the session ends before the server";
  const std::vector<std::string> operations = operationsIn(record());
  ASSERT_GE(operations.size(), 2u);
  // Exit ends the session through a restart operation, which is the last pair in the record.
  EXPECT_EQ(operations[operations.size() - 2], "+PROERestart");
  EXPECT_EQ(operations.back(), "-PROERestart");
}

// A watchdog of this process that records what the adapter asks of it.
class RecordingWatchdog final : public automation::Implements<ISarnelProcessWatchdog> {
 public:
  // refuseRegistration makes RegisterProcess fail after it has logged the call and set the handle.
  explicit RecordingWatchdog(bool refuseRegistration) : refuse_(refuseRegistration) {}
  // Every begun operation gets handle 7, so an "end 7" line shows the adapter handed back the
  // handle it was given.
  HRESULT BeginOperation(LONG, BSTR name, LONG, LONG, LONG* op) override {
    calls.push_back("begin " + narrow(name));
    *op = 7;
    return S_OK;
  }
  HRESULT EndOperation(LONG, LONG op) override {
    calls.push_back("end " + std::to_string(op));
    return S_OK;
  }
  HRESULT RegisterProcess(BSTR name, LONG* handle) override {
    calls.push_back("register " + narrow(name));
    *handle = 42;
    return refuse_ ? E_FAIL : S_OK;
  }
  // Unregistering, suspending and resuming are accepted but not logged.
  HRESULT UnregisterProcess(LONG) override { return S_OK; }
  // Logs "child <handle> <name>", e.g. "child 42 xtop.exe" after a successful registration.
  HRESULT RegisterChildProcess(LONG handle, BSTR child) override {
    calls.push_back("child " + std::to_string(handle) + " " + narrow(child));
    return S_OK;
  }
  HRESULT SuspendOperation(LONG) override { return S_OK; }
  HRESULT ResumeOperation(LONG) override { return S_OK; }

  // The logged calls in order, read and cleared by the test.
  std::vector<std::string> calls;

 private:
  // Uses the length stored with the BSTR rather than searching for a terminator.
  static std::string narrow(BSTR text) { return common::toNarrow(std::u16string_view(text, SysStringLen(text))); }
  bool refuse_;
};

TEST_F(KarvoServerTest, WatchdogRegistrationAndTheMethodsWithoutOperations) {
  CLSID clsid{};
  // The class is found by its version-independent program identifier, as listed in
  // registeredEntries.
  ASSERT_EQ(CLSIDFromProgID(u"SpecificCADAdapter.ProEngineer", &clsid), S_OK);
  ComPtr<IWatchdogClient> client;
  // Created as a local server through the watchdog-client interface; the adapter interface is then
  // queried from the same object.
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IWatchdogClient::iid, client.putVoid()), S_OK);
  auto adapter = client.as<ISpecificCADAdapter>();
  ASSERT_TRUE(adapter);

  auto refusing = automation::make<RecordingWatchdog>(true);
  // A refused registration makes SetWatchdog fail, and the CAD process is then not registered as a
  // child.
  EXPECT_EQ(client->SetWatchdog(refusing.get()), E_FAIL);
  EXPECT_EQ(refusing->calls, (std::vector<std::string>{"register karvo"})) << "no child after a refused registration";

  auto watchdog = automation::make<RecordingWatchdog>(false);
  EXPECT_EQ(client->SetWatchdog(watchdog.get()), S_OK);
  // On success the server registers itself as "karvo", then its CAD process as a child under
  // handle 42.
  EXPECT_EQ(watchdog->calls, (std::vector<std::string>{"register karvo", "child 42 xtop.exe"}));
  // Cleared so that the checks below see only calls made by the following methods.
  watchdog->calls.clear();
  EXPECT_EQ(client->Test(), S_OK);
  EXPECT_EQ(adapter->TestIn(), S_OK);
  EXPECT_EQ(adapter->TestOut(), S_OK);
  LONG initialized = 0;
  // Initialized reports 1 for the argument -3, as it did for 7 in the test above.
  EXPECT_EQ(adapter->Initialized(-3, &initialized), S_OK);
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(adapter->SetStartFile(Bstr(settings_.u16string()).get()), S_OK);
  // Close fails with no member open, still without beginning an operation.
  EXPECT_EQ(adapter->Close(), E_FAIL);
  EXPECT_TRUE(watchdog->calls.empty()) << "these methods report no operation";
  // An operation is begun and ended once, with the handle the watchdog gave, even when
  // the method fails at once.
  EXPECT_EQ(adapter->Erase(), E_FAIL);
  // Erase fails with no current member yet reports its operation, unlike Close.
  EXPECT_EQ(watchdog->calls, (std::vector<std::string>{"begin PROEErase", "end 7"}));
}

}  // namespace
}  // namespace karvo::testing
