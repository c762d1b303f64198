// The runtime across real processes: activation, references passed between servers,
// re-entrant calls, dead servers and dead clients.
#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <thread>

#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/co_cad_member_list.h"
#include "karvo/interfaces/objects/member_values.h"
#include "platform/automation/activation.h"
#include "platform/automation/apartment.h"
#include "platform/automation/object.h"
#include "platform/automation/tests/sandbox.h"
#include "platform/automation/tests/test_peer_interface.h"

namespace {

using automation::Bstr;
using automation::ComPtr;
using automation::testing::binary;
using automation::testing::Child;
using automation::testing::Sandbox;
using Clock = std::chrono::steady_clock;

const std::string kPeerClsid = automation::toString(CLSID_TestPeer);

class CrossProcessTest : public ::testing::Test {
 protected:
  // CadObjects and the peer are both registered before the apartment is entered; no server runs
  // until a test activates one.
  void SetUp() override {
    sandbox_.registerCadObjects();
    sandbox_.registerServer(kPeerClsid, binary("automation_test_peer"));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  // Uses EXPECT rather than ASSERT, which cannot be used in a function that returns a value; on
  // failure the ComPtr comes back empty for the caller to check.
  template <class I>
  ComPtr<I> create(const CLSID& clsid) {
    ComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, I::iid, object.putVoid()), S_OK);
    return object;
  }

  static std::u16string name(ICoCADMember* m) {
    Bstr n;
    EXPECT_EQ(m->GetName(n.out()), S_OK);
    return n.str();
  }

  Sandbox sandbox_;
};

TEST_F(CrossProcessTest, MemberPassedToASecondServerIsFilledThere) {
  // No server runs before the first activation, so the count at the end counts only the two
  // servers started here.
  ASSERT_TRUE(sandbox_.serverPids().empty());
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  ASSERT_TRUE(member);
  ASSERT_EQ(member->SetDocNR(Bstr(u"MODEL-PRT").get()), S_OK);
  auto peer = create<ITestPeer>(CLSID_TestPeer);
  ASSERT_TRUE(peer);

  // The name holds a two-byte UTF-8 character and a character outside the BMP (a surrogate pair in
  // UTF-16), so the text must cross intact in both directions.
  ASSERT_EQ(peer->FillMember(member.get(), Bstr(u"bolt.prt \u00e9\U0001F600").get(), 2), S_OK);
  EXPECT_EQ(name(member.get()), u"bolt.prt \u00e9\U0001F600");
  LONG type = 0;
  EXPECT_EQ(member->GetType(&type), S_OK);
  EXPECT_EQ(type, 2);

  // The peer keeps its own reference: it outlives the client's.
  ASSERT_EQ(peer->Keep(member.get()), S_OK);
  // After this, only the peer's reference keeps the member alive, and ReadKeptName reads it
  // through that reference.
  member.reset();
  Bstr kept;
  ASSERT_EQ(peer->ReadKeptName(kept.out()), S_OK);
  EXPECT_EQ(kept.str(), u"bolt.prt \u00e9\U0001F600");
  EXPECT_EQ(peer->Drop(), S_OK);
  EXPECT_EQ(sandbox_.serverPids().size(), 2u);
}

// Every operation of the member crosses with its own value: a stub wired to the wrong
// slot would show here.
TEST_F(CrossProcessTest, MemberReturnsWhatEverySetterWasGiven) {
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  karvo::objects::MemberValues given;
  automation::Bstr* texts[] = {&given.cadSystem, &given.name,       &given.filename, &given.docNr,
                               &given.partNr,    &given.familyType, &given.action,   &given.linkType};
  // The eight texts get distinct values, "text a" to "text h", in this order.
  for (std::size_t i = 0; i < std::size(texts); ++i) *texts[i] = Bstr(u"text " + std::u16string(1, u'a' + i));
  // The seventh text, "text g", is replaced by a null one, so the comparison below also covers
  // null.
  given.action = Bstr();  // null stays null
  LONG* longs[] = {&given.type,         &given.isRoot,   &given.reference, &given.quantity,
                   &given.genericRef,   &given.genericType, &given.isSuppressed, &given.revision,
                   &given.handle,       &given.isPlaced, &given.isRegenerable};
  // The values alternate in sign: index 0 gives 100, 1 gives -101 and 2 gives 102, so no two
  // fields share a value and any swap between them shows.
  for (std::size_t i = 0; i < std::size(longs); ++i) *longs[i] = static_cast<LONG>(100 + i) * (i % 2 ? -1 : 1);
  ASSERT_EQ(karvo::objects::writeMember(given, member.get()), S_OK);
  karvo::objects::MemberValues read;
  ASSERT_EQ(karvo::objects::readMember(member.get(), read), S_OK);
  automation::Bstr* readTexts[] = {&read.cadSystem, &read.name,       &read.filename, &read.docNr,
                                   &read.partNr,    &read.familyType, &read.action,   &read.linkType};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(readTexts[i]->view(), texts[i]->view()) << i;
    // Both the view and the null flag are compared, so a null text read back as empty, or the
    // reverse, fails.
    EXPECT_EQ(readTexts[i]->isNull(), texts[i]->isNull()) << i;
  }
  LONG* readLongs[] = {&read.type,       &read.isRoot,      &read.reference,    &read.quantity,
                       &read.genericRef, &read.genericType, &read.isSuppressed, &read.revision,
                       &read.handle,     &read.isPlaced,    &read.isRegenerable};
  for (std::size_t i = 0; i < std::size(longs); ++i) EXPECT_EQ(*readLongs[i], *longs[i]) << i;
}

TEST_F(CrossProcessTest, NullAndEmptyTextsStayApart) {
  auto peer = create<ITestPeer>(CLSID_TestPeer);
  Bstr out;
  // A null input must come back null, and an empty one must come back empty but not null.
  ASSERT_EQ(peer->Echo(nullptr, out.out()), S_OK);
  EXPECT_TRUE(out.isNull());
  ASSERT_EQ(peer->Echo(Bstr(u"").get(), out.out()), S_OK);
  EXPECT_FALSE(out.isNull());
  EXPECT_EQ(out.str(), u"");
  // Holds 100000 UTF-16 units, far longer than any other text in these tests.
  const std::u16string big(100000, u'x');
  ASSERT_EQ(peer->Echo(Bstr(big).get(), out.out()), S_OK);
  EXPECT_EQ(out.str(), big);
}

TEST_F(CrossProcessTest, MemberListCopiesValuesAndKeepsOrder) {
  auto list = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  for (const char16_t* n : {u"a.prt", u"b.asm", u"c.drw"}) {
    ASSERT_EQ(member->SetName(Bstr(n).get()), S_OK);
    ASSERT_EQ(list->Add(member.get()), S_OK);
  }
  // Changing the member after Add must not change the list, as the reads below show.
  ASSERT_EQ(member->SetName(Bstr(u"changed later").get()), S_OK);  // the list keeps its copies
  LONG size = 0;
  ASSERT_EQ(list->Size(&size), S_OK);
  ASSERT_EQ(size, 3);
  auto output = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  const std::u16string expected[] = {u"a.prt", u"b.asm", u"c.drw"};
  for (LONG i = 0; i < 3; ++i) {
    // GetAt fills a member the caller gives, so one output object serves every index.
    ASSERT_EQ(list->GetAt(i, output.get()), S_OK);
    EXPECT_EQ(name(output.get()), expected[i]);
  }
  ASSERT_EQ(list->SetAt(1, member.get()), S_OK);
  ASSERT_EQ(list->GetAt(1, output.get()), S_OK);
  EXPECT_EQ(name(output.get()), u"changed later");
  // Index 3 is one past the end and -1 is below the start; both give E_INVALIDARG.
  EXPECT_EQ(list->GetAt(3, output.get()), E_INVALIDARG);
  EXPECT_EQ(list->GetAt(-1, output.get()), E_INVALIDARG);
}

// Calls come back into the waiting client, nested three deep across two processes.
class Callback final : public automation::Implements<IPeerCallback> {
 public:
  // Holds a raw pointer to the peer; the test's ComPtr keeps the peer alive for as long as the
  // callback is called.
  explicit Callback(ITestPeer* peer) : peer_(peer) {}
  HRESULT Ping(LONG depth, LONG* result) override {
    LONG deeper = 0;
    if (depth > 0) {
      // Each level calls back into the peer one depth lower, and a failure at any depth is passed
      // up unchanged.
      const HRESULT hr = peer_->CallBack(this, depth - 1, &deeper);
      if (FAILED(hr)) return hr;
    }
    *result = depth + deeper;
    return S_OK;
  }

 private:
  ITestPeer* peer_;
};

TEST_F(CrossProcessTest, CallsComeBackInWhileTheClientWaits) {
  auto peer = create<ITestPeer>(CLSID_TestPeer);
  auto callback = automation::make<Callback>(peer.get());
  LONG result = 0;
  ASSERT_EQ(peer->CallBack(callback.get(), 3, &result), S_OK);
  EXPECT_EQ(result, 3 + 2 + 1);
  LONG exports = -1;
  ASSERT_EQ(peer->ExportCount(&exports), S_OK);
  EXPECT_EQ(exports, 1);  // the peer object only: the callback references were given back
}

TEST_F(CrossProcessTest, ClientsActivatingAtOnceShareOneServer) {
  // Two clients are started back to back and race to activate; both must print the same server
  // pid, and only one server may run.
  Child first({binary("automation_test_client"), "pid"});
  Child second({binary("automation_test_client"), "pid"});
  const std::string a = first.readLine(), b = second.readLine();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_EQ(sandbox_.serverPids().size(), 1u);
}

TEST_F(CrossProcessTest, KilledServerFailsTheNextCallAtOnce) {
  auto peer = create<ITestPeer>(CLSID_TestPeer);
  LONG pid = 0;
  ASSERT_EQ(peer->ProcessId(&pid), S_OK);
  // SIGKILL gives the server no chance to close its connections before the next call.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  const auto start = Clock::now();
  Bstr out;
  // The connection may be seen as broken or the endpoint as gone, so either code is accepted, but
  // within 1 s rather than after a timeout.
  const HRESULT hr = peer->Echo(Bstr(u"x").get(), out.out());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE) << std::hex << hr;
  // A failed call leaves the out parameter null.
  EXPECT_TRUE(out.isNull());
  // Once the failure has been seen, the same proxy gives RPC_E_DISCONNECTED.
  EXPECT_EQ(peer->Echo(Bstr(u"x").get(), out.out()), RPC_E_DISCONNECTED);
  // A new activation starts a new server.
  auto again = create<ITestPeer>(CLSID_TestPeer);
  LONG newPid = 0;
  ASSERT_EQ(again->ProcessId(&newPid), S_OK);
  EXPECT_NE(newPid, pid);
}

TEST_F(CrossProcessTest, DeadClientsReferencesAreReleased) {
  auto peer = create<ITestPeer>(CLSID_TestPeer);
  Child holder({binary("automation_test_client"), "hold"});
  ASSERT_FALSE(holder.readLine().empty());
  LONG exports = 0;
  ASSERT_EQ(peer->ExportCount(&exports), S_OK);
  // The hold client's reference adds one export to the peer's own object.
  EXPECT_EQ(exports, 2);
  // The server has to notice the dead client by itself; the loop polls for up to about 1 s for the
  // count to fall back to 1.
  holder.kill();
  for (int i = 0; i < 100 && exports != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(peer->ExportCount(&exports), S_OK);
  }
  EXPECT_EQ(exports, 1);
}

TEST_F(CrossProcessTest, CadObjectsEndsAfterItsLastObjectIsReleased) {
  sandbox_.registerCadObjects(200);
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  Child holder({binary("automation_test_client"), "members", "3"});
  ASSERT_EQ(holder.readLine(), "ready");
  ASSERT_EQ(sandbox_.serverPids().size(), 1u);
  const pid_t server = sandbox_.serverPids()[0];
  holder.kill();  // its three members go with it
  // With the test's own member released too, no object of the server remains; the loop gives it up
  // to about 3 s to end.
  member.reset();
  for (int i = 0; i < 300 && !sandbox_.serverPids().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(sandbox_.serverPids().empty()) << server;
}

TEST_F(CrossProcessTest, ServersThatCannotServeFailActivationInTime) {
  struct Case {
    const char* what;
    std::string command;
  } cases[] = {
      {"missing program", sandbox_.dir() + "/no-such-server"},
      {"exits at once", "/bin/false"},
      {"never registers", "\"" + binary("automation_test_peer") + "\" -never-register"},
  };
  // Each case must fail within 3 s under this 1.5 s limit.
  setenv("AUTOMATION_ACTIVATION_TIMEOUT_MS", "1500", 1);
  for (const auto& c : cases) {
    // Each case replaces the peer's registration: a program that does not exist, one that exits at
    // once, and one that runs but never publishes.
    sandbox_.registerServer(kPeerClsid, c.command);
    const auto start = Clock::now();
    ComPtr<ITestPeer> peer;
    EXPECT_EQ(CoCreateInstance(CLSID_TestPeer, nullptr, CLSCTX_LOCAL_SERVER, ITestPeer::iid, peer.putVoid()),
              CO_E_SERVER_EXEC_FAILURE)
        << c.what;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << c.what;
  }
  // This class id is never registered in the sandbox, so activation fails with
  // REGDB_E_CLASSNOTREG, not with a start failure.
  const CLSID unregistered = automation::guid("5E0B6A51-7C2D-4E8F-9A10-2B3C4D5E6F7F");
  ComPtr<ITestPeer> peer;
  EXPECT_EQ(CoCreateInstance(unregistered, nullptr, CLSCTX_LOCAL_SERVER, ITestPeer::iid, peer.putVoid()),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
