// The operations of CADAdapterClientCOM against a fake generic CAD adapter and the real
// member and list objects, all in this process.
#include "tambrel/client/cad_adapter_client_com.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "karvo/interfaces/objects/live_objects.h"
#include "tambrel/client/test_fakes.h"

namespace tambrel::client {
namespace {

using testing::FakeAdapter;
using testing::FakeFactory;
using testing::MemberFields;

// Runs `operation` and returns the message of the E it throws; fails when it throws
// nothing or another class.
template <class E>
std::string messageOf(const std::function<void()>& operation) {
  // Catch clauses are tried in order, so an E is taken by the first one; the ClientError clause
  // sees only client errors of another class. An exception of neither class leaves the helper and
  // reaches the test framework as an unexpected throw.
  try {
    operation();
  } catch (const E& e) {
    return e.Message();
  } catch (const ClientError& e) {
    ADD_FAILURE() << "another error class: " << e.Message();
    return "(another class)";
  }
  // Reached only when `operation` returned normally. The placeholder return keeps the later
  // EXPECT_EQ from also matching an expected message.
  ADD_FAILURE() << "nothing thrown";
  return "(nothing thrown)";
}

class CADAdapterClientCOMTest : public ::testing::Test {
 protected:
  // Live member and list objects are counted across the process. Asserting zero here means the
  // check in TearDown measures only what this test created.
  void SetUp() override { ASSERT_EQ(karvo::objects::LiveObject::count(), 0u); }
  // No test leaves a member or list object alive: every reference was released.
  void TearDown() override {
    // The client goes first because it holds the factory and its own adapter reference. The
    // fixture's `adapter` is released next, so that after both no reference from the test is left
    // to keep an object alive.
    client.reset();
    adapter.reset();
    EXPECT_EQ(karvo::objects::LiveObject::count(), 0u);
  }

  // Builds the client; configure `factory` through `setUp` first.
  void makeClient(const std::function<void(FakeFactory&)>& setUp = {}) {
    // The raw pointer and the adapter reference are taken before `owned` is moved into the client.
    // After the move, the client owns the FakeFactory and `factory` only borrows it. `adapter`
    // keeps the fake the factory held at construction, even if the test later hands the factory
    // another one.
    auto owned = std::make_unique<FakeFactory>();
    if (setUp) setUp(*owned);
    factory = owned.get();
    adapter = owned->adapter;
    client = std::make_unique<CADAdapterClientCOM>(std::move(owned));
  }

  // Only FileName and DocNr are set. The other fields keep their defaults, which is enough for
  // operations that pass a member by its file name or document number.
  static common::CadMember member(const std::string& fileName, const std::string& docNr = "DOC") {
    common::CadMember m;
    m.FileName = fileName;
    m.DocNr = docNr;
    return m;
  }

  // Borrowed from the client, so it is valid only while `client` is alive. Each makeClient call
  // replaces all three fields together.
  FakeFactory* factory = nullptr;
  automation::ComPtr<FakeAdapter> adapter;
  std::unique_ptr<CADAdapterClientCOM> client;
};

// The first lambda builds and discards a client on the stack. The second sets adapterResult before
// construction, so the constructor's own CreateAdapter call fails.
TEST_F(CADAdapterClientCOMTest, ConstructionFailures) {
  EXPECT_EQ(messageOf<ConstructionError>([] { CADAdapterClientCOM c(nullptr); }),
            "Error creating COM factory when creating adapter client");
  EXPECT_EQ(messageOf<ConstructionError>([this] { makeClient([](FakeFactory& f) { f.adapterResult = E_FAIL; }); }),
            "Error connecting to generic CAD adapter");
}

// The fake records each call as its name followed by its arguments. Member arguments are recorded
// by file name, which shows that the client passes the member's FileName. CreateAttribute reaches
// the adapter as CreateParameter and SetAttribute as SetParameterValue.
TEST_F(CADAdapterClientCOMTest, CallsReachTheAdapterWithTheirArguments) {
  makeClient();
  const common::CadMember m = member("/m/a.prt");
  EXPECT_TRUE(client->InitCADSystem(7));
  EXPECT_TRUE(client->InitCADSystems());
  client->SetLoadPoint("/opt/cad");
  client->SetStartFile(7, "/work/tambrel.ini");
  client->OpenMember(m);
  client->Close(&m);
  client->Erase(m);
  client->DesignateParameter(m, "DESC");
  client->Save(&m);
  client->CreateAttribute(&m, "MAT");
  client->SetAttribute(&m, "MAT", "steel");
  client->Restart();
  client->Exit();
  EXPECT_EQ(adapter->calls, (std::vector<std::string>{
                                "InitCADSystem 7", "InitCADSystems", "SetLoadPoint /opt/cad",
                                "SetStartFile 7 /work/tambrel.ini", "OpenMember /m/a.prt", "Close /m/a.prt",
                                "Erase /m/a.prt", "DesignateParameter /m/a.prt DESC", "Save /m/a.prt",
                                "CreateParameter /m/a.prt MAT", "SetParameterValue /m/a.prt MAT steel", "Restart",
                                "Exit"}));
}

// The fake writes "(null)" for a null string and nothing for an empty one. An absent text and an
// empty text therefore stay distinguishable after crossing, as the five recorded entries show.
TEST_F(CADAdapterClientCOMTest, AbsentTextsCrossAsNullAndEmptyOnesAsEmpty) {
  makeClient();
  std::vector<common::CadAttribute> attributes;
  client->SetLoadPoint(std::nullopt);
  client->SetLoadPoint("");
  client->GetAttributes(std::nullopt, attributes);
  client->GetAttributes("", attributes);
  client->SetStartFile(7, "");
  EXPECT_EQ(adapter->calls, (std::vector<std::string>{"SetLoadPoint (null)", "SetLoadPoint ", "GetAttributes (null)",
                                                      "GetAttributes ", "SetStartFile 7 "}));
}

// Each row names the adapter call that the fake refuses, the client operation that makes it, and
// the exception class and message expected. Open and OpenMember are different adapter calls with
// different messages.
TEST_F(CADAdapterClientCOMTest, RefusalsThrowTheOperationsErrorWithItsMessage) {
  makeClient();
  common::CadMember m = member("/m/a.prt", "A-PRT");
  std::vector<common::CadAttribute> attributes;
  std::vector<common::CadMember> children;
  struct Case {
    const char* operation;  // refused by the adapter
    std::function<std::string()> run;
    const char* expected;
  };
  const Case cases[] = {
      {"InitCADSystem", [&] { return messageOf<InitializationError>([&] { client->InitCADSystem(7); }); },
       "Error initializing cadsystemm, id = 7"},
      {"InitCADSystems", [&] { return messageOf<InitializationError>([&] { client->InitCADSystems(); }); },
       "Error initializing CAD systems"},
      {"Open", [&] { return messageOf<OpenError>([&] { client->Open("/m/a.prt"); }); },
       "Error opening file named /m/a.prt"},
      {"OpenMember", [&] { return messageOf<OpenError>([&] { client->OpenMember(m); }); },
       "Error opening member for file /m/a.prt"},
      {"SetLoadPoint", [&] { return messageOf<LoadPointError>([&] { client->SetLoadPoint("/opt/cad"); }); },
       "Error setting loadpoint: /opt/cad"},
      {"GetAttributes",
       [&] { return messageOf<AttributeError>([&] { client->GetAttributes("/m/a.prt", attributes); }); },
       "Error getting attributes for file /m/a.prt"},
      {"GetMemberChildren",
       [&] { return messageOf<RelationshipError>([&] { client->GetChildren(&m, children); }); },
       "Error getting children for /m/a.prt"},
      {"Close", [&] { return messageOf<CloseError>([&] { client->Close(&m); }); }, "Error closing file /m/a.prt"},
      {"SetStartFile", [&] { return messageOf<StartFileError>([&] { client->SetStartFile(7, "/w/t.ini"); }); },
       "Could not set start file = /w/t.ini"},
      {"Restart", [&] { return messageOf<RestartError>([&] { client->Restart(); }); },
       "Could not restart CAD systems"},
      {"Exit", [&] { return messageOf<ExitError>([&] { client->Exit(); }); }, "Could not exit CAD systems"},
      // Erase names the document number, not the file.
      {"Erase", [&] { return messageOf<EraseError>([&] { client->Erase(m); }); }, "Could not erase A-PRT"},
      {"DesignateParameter",
       [&] { return messageOf<DesignateError>([&] { client->DesignateParameter(m, "DESC"); }); },
       "Error designating parameter, name = DESC"},
      {"Save", [&] { return messageOf<SaveError>([&] { client->Save(&m); }); }, "Could not save file /m/a.prt"},
      {"CreateParameter",
       [&] { return messageOf<CreateAttributeError>([&] { client->CreateAttribute(&m, "MAT"); }); },
       "Could not create attribute MAT"},
      {"SetParameterValue",
       [&] { return messageOf<SetAttributeError>([&] { client->SetAttribute(&m, "MAT", "steel"); }); },
       "Could not set attribute MAT"},
  };
  // Assigning a one-entry map refuses only the current row's call. E_FAIL is not a disconnection
  // answer, so the same adapter stays in use for every row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    adapter->refuse = {{c.operation, E_FAIL}};
    EXPECT_EQ(c.run(), c.expected);
  }
  // A positive HRESULT other than S_OK is success.
  adapter->refuse = {{"Exit", S_FALSE}};
  EXPECT_NO_THROW(client->Exit());
}

// No member object is created before these checks, so `m` serves only as the present argument.
TEST_F(CADAdapterClientCOMTest, AbsentMembersAndNamesAreRefusedFirst) {
  // With no adapter at all, so that the absent argument is the first thing looked at.
  makeClient([](FakeFactory& f) { f.emptyAdapterSlot = true; });
  const common::CadMember m = member("/m/a.prt");
  std::vector<common::CadMember> children;
  // Saving with a null member is refused before the empty adapter slot is looked at. The message
  // comes from the argument check, not from the adapter check.
  EXPECT_EQ(messageOf<SaveError>([&] { client->Save(nullptr); }), "File to save was NULL! ()");
  EXPECT_EQ(messageOf<StartFileError>([&] { client->SetStartFile(7, std::nullopt); }), "Start file NULL! ()");
  EXPECT_EQ(messageOf<CloseError>([&] { client->Close(nullptr); }), "Error:  attempt to close (null) file");
  // An absent name and an absent member give the same CreateAttributeError message, so the message
  // alone does not show which argument was missing. SetAttribute below behaves the same way.
  EXPECT_EQ(messageOf<CreateAttributeError>([&] { client->CreateAttribute(&m, std::nullopt); }),
            "CAD file was NULL! ()");
  EXPECT_EQ(messageOf<CreateAttributeError>([&] { client->CreateAttribute(nullptr, "MAT"); }),
            "CAD file was NULL! ()");
  EXPECT_EQ(messageOf<SetAttributeError>([&] { client->SetAttribute(&m, std::nullopt, "v"); }),
            "CAD file was NULL! ()");
  EXPECT_EQ(messageOf<SetAttributeError>([&] { client->SetAttribute(nullptr, "MAT", "v"); }),
            "CAD file was NULL! ()");
  EXPECT_EQ(messageOf<RelationshipError>([&] { client->GetChildren(nullptr, children); }),
            "Error:  NULL member passed to GetChildren (null file)");
}

// With the slot left empty by the factory, hasAdapter is false and no adapter call can be made.
TEST_F(CADAdapterClientCOMTest, AnEmptyAdapterSlotIsReportedWithoutACall) {
  makeClient([](FakeFactory& f) { f.emptyAdapterSlot = true; });
  const common::CadMember m = member("/m/a.prt");
  // InitCADSystem reports the empty slot by returning false instead of throwing. The operations
  // checked below throw with a message that names the missing connection.
  EXPECT_FALSE(client->InitCADSystem(7));
  EXPECT_EQ(messageOf<StartFileError>([&] { client->SetStartFile(7, "/w/t.ini"); }),
            "CAD adapter not started, could not set startfile /w/t.ini");
  EXPECT_EQ(messageOf<DesignateError>([&] { client->DesignateParameter(m, "DESC"); }),
            "Error designating parameter, name = DESC, because there is no CAD adapter connection.");
  EXPECT_EQ(messageOf<SaveError>([&] { client->Save(&m); }),
            "The CAD adapter was not initialized when saving file /m/a.prt");
  EXPECT_EQ(messageOf<CreateAttributeError>([&] { client->CreateAttribute(&m, "MAT"); }),
            "The CAD adapter was not initialized when creating attribute MAT");
  EXPECT_EQ(messageOf<SetAttributeError>([&] { client->SetAttribute(&m, "MAT", "v"); }),
            "The CAD adapter was not initialized when setting attribute MAT");
  // Operations without a check of their own fail as if the adapter had refused.
  EXPECT_EQ(messageOf<ExitError>([&] { client->Exit(); }), "Could not exit CAD systems");
  EXPECT_EQ(messageOf<OpenError>([&] { client->Open("/m/a.prt"); }), "Error opening file named /m/a.prt");
  EXPECT_EQ(factory->membersCreated, 1);  // the Open above; none for the checks before it
  // None of the operations above reached the fake, including the two that fail as a refusal.
  EXPECT_TRUE(adapter->calls.empty());
}

// With memberResult failing, every operation that needs a member object fails before any adapter
// call. Each reports the failure with its own error class and message.
TEST_F(CADAdapterClientCOMTest, MemberObjectsThatCannotBeCreated) {
  makeClient();
  factory->memberResult = E_OUTOFMEMORY;
  const common::CadMember m = member("/m/a.prt");
  std::vector<common::CadMember> children;
  common::CadMember parent = member("/m/top.asm");
  EXPECT_EQ(messageOf<OpenError>([&] { client->Open("/m/a.prt"); }),
            "Error creating CAD member object when opening /m/a.prt");
  EXPECT_EQ(messageOf<OpenError>([&] { client->OpenMember(m); }),
            "Error constructing CAD member object when opening /m/a.prt");
  EXPECT_EQ(messageOf<DesignateError>([&] { client->DesignateParameter(m, "DESC"); }),
            "Error designating parameter, name = DESC, because a CAD member object could not be created.");
  EXPECT_EQ(messageOf<SaveError>([&] { client->Save(&m); }),
            "A CAD member object could not be created when saving file /m/a.prt");
  EXPECT_EQ(messageOf<CreateAttributeError>([&] { client->CreateAttribute(&m, "MAT"); }),
            "A CAD member object could not be created when creating atttribute MAT");
  EXPECT_EQ(messageOf<SetAttributeError>([&] { client->SetAttribute(&m, "MAT", "v"); }),
            "A CAD member object could not be created when setting atttribute MAT");
  EXPECT_EQ(messageOf<RelationshipError>([&] { client->GetChildren(&parent, children); }),
            "Error creating CAD member object when getting children for /m/top.asm");
  // Member creation is allowed again so that the member-list failure is the one GetChildren
  // reports.
  factory->memberResult = S_OK;
  factory->memberListResult = E_FAIL;
  EXPECT_EQ(messageOf<RelationshipError>([&] { client->GetChildren(&parent, children); }),
            "Error creating CAD member list when getting children for /m/top.asm");
  // memberListResult is still failing, but GetAttributes does not use a member list; it reports
  // the attribute-list failure.
  factory->attributeListResult = E_FAIL;
  std::vector<common::CadAttribute> attributes;
  EXPECT_EQ(messageOf<AttributeError>([&] { client->GetAttributes("/m/a.prt", attributes); }),
            "Error creating attribute list for file /m/a.prt");
  EXPECT_TRUE(adapter->calls.empty());
}

// These texts must be converted before they cross, and an absent one fails that conversion.
// SetLoadPoint and GetAttributes are different: there an absent text crosses as null. The messages
// show the absent value as "(null)".
TEST_F(CADAdapterClientCOMTest, AbsentNamesThatCannotBeConverted) {
  makeClient();
  const common::CadMember m = member("/m/a.prt");
  EXPECT_EQ(messageOf<OpenError>([&] { client->Open(std::nullopt); }),
            "Error allocating string memory when opening (null)");
  EXPECT_EQ(messageOf<DesignateError>([&] { client->DesignateParameter(m, std::nullopt); }),
            "Error designating parameter, name = (null), string memory allocation error.");
  EXPECT_EQ(messageOf<SetAttributeError>([&] { client->SetAttribute(&m, "MAT", std::nullopt); }),
            "Could not allocate a string when setting atttribute MAT");
  EXPECT_TRUE(adapter->calls.empty());
}

// The `opened` fields are what the fake writes into the member object during Open. The client
// reads them back through MemberFromCOM, so reference 12 becomes ModelName.reference().
TEST_F(CADAdapterClientCOMTest, OpenBuildsTheMemberTheAdapterDescribed) {
  makeClient();
  adapter->opened.fileName = "/m/a.prt";
  adapter->opened.docNr = "A-PRT";
  adapter->opened.reference = 12;
  std::unique_ptr<common::CadMember> opened = client->Open("/m/a.prt");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->FileName, "/m/a.prt");
  EXPECT_EQ(opened->DocNr, "A-PRT");
  EXPECT_EQ(opened->ModelName.reference(), 12);
  EXPECT_EQ(adapter->calls, std::vector<std::string>{"Open /m/a.prt"});
}

// The fake refuses Open but still fills the member object. TryOpen returns that partly filled
// member, sets `failed` and replaces `error`, where Open throws the same message.
TEST_F(CADAdapterClientCOMTest, TryOpenReportsARefusalWithoutThrowing) {
  makeClient();
  adapter->refuse = {{"Open", E_FAIL}};
  adapter->opened.docNr = "PARTIAL";  // what the member object holds after the refusal

  bool failed = false;
  // Built with "previous" so the test can see that a refusal overwrites the caller's error object.
  OpenError error("previous");
  std::unique_ptr<common::CadMember> opened = client->TryOpen("/m/bad.prt", failed, error);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(failed);
  EXPECT_EQ(error.Message(), "Error opening file named /m/bad.prt");
  EXPECT_EQ(opened->DocNr, "PARTIAL");
  EXPECT_EQ(messageOf<OpenError>([&] { client->Open("/m/bad.prt"); }), "Error opening file named /m/bad.prt");

  // After a success TryOpen resets `failed` to false and leaves `untouched` as it was, so the
  // error argument is written only on failure.
  adapter->refuse.clear();
  OpenError untouched("kept");
  failed = true;
  EXPECT_TRUE(client->TryOpen("/m/good.prt", failed, untouched));
  EXPECT_FALSE(failed);
  EXPECT_EQ(untouched.Message(), "kept");
}

// The name is checked before it is converted. Both Open and TryOpen throw here: TryOpen does not
// report this case through `failed` and `error`.
TEST_F(CADAdapterClientCOMTest, NamesThatAreNotUtf8AreRefusedBeforeTheAdapterSeesThem) {
  makeClient();
  const std::string latin1 = "/m/caf\xE9/a.prt";  // would cross as "/m/caf?/a.prt"
  const std::string message =
      "Error opening file named " + latin1 + ": the name is not UTF-8 text and cannot be passed on unchanged";
  EXPECT_EQ(messageOf<OpenError>([&] { client->Open(latin1.c_str()); }), message);
  bool failed = false;
  OpenError error("kept");
  EXPECT_EQ(messageOf<OpenError>([&] { client->TryOpen(latin1.c_str(), failed, error); }), message);
  EXPECT_TRUE(adapter->calls.empty());
  // The same path written as valid UTF-8 is accepted and reaches the adapter.
  EXPECT_TRUE(client->Open("/m/caf\xC3\xA9/a.prt")) << "UTF-8 text crosses";
}

// Format directives in the name must appear unchanged in the message, so outside text is never
// treated as a format string.
TEST_F(CADAdapterClientCOMTest, OutsideTextInMessagesIsLiteralAndCutAtTheLimit) {
  makeClient();
  adapter->refuse = {{"Open", E_FAIL}};
  EXPECT_EQ(messageOf<OpenError>([&] { client->Open("/m/%s%n%d.prt"); }),
            "Error opening file named /m/%s%n%d.prt");
  // The name is 3 + 2000 + 4 = 2007 characters. With the 25-character prefix the full message is
  // 2032 characters, and the expected text is that message cut to kMaxMessageLength.
  const std::string longName = "/m/" + std::string(2000, 'x') + ".prt";
  EXPECT_EQ(messageOf<OpenError>([&] { client->Open(longName); }),
            ("Error opening file named " + longName).substr(0, kMaxMessageLength));
}

// Each fake entry is a name, a value and a value type. They arrive in the list's order.
TEST_F(CADAdapterClientCOMTest, GetAttributesAppendsEveryEntry) {
  makeClient();
  adapter->attributes = {{"SP:DOC_NR", "A-PRT", 0}, {"MASS", "1.5", 3}};
  // The default entry at index 0 stays, so the two read entries land at indices 1 and 2.
  std::vector<common::CadAttribute> attributes(1);  // appended to, not replaced
  client->GetAttributes("/m/a.prt", attributes);
  ASSERT_EQ(attributes.size(), 3u);
  EXPECT_EQ(attributes[1].Name, "SP:DOC_NR");
  EXPECT_EQ(attributes[1].Value, "A-PRT");
  EXPECT_EQ(attributes[1].ValueType, 0);
  EXPECT_EQ(attributes[2].Name, "MASS");
  EXPECT_EQ(attributes[2].Value, "1.5");
  EXPECT_EQ(attributes[2].ValueType, 3);
}

TEST_F(CADAdapterClientCOMTest, GetAttributesListFailures) {
  makeClient();
  std::vector<common::CadAttribute> attributes;
  // Built with 1, the list makes the client fail while reading an entry's name. Built with E_FAIL
  // as well, it makes the client fail on the size, as the next message shows.
  factory->attributeList = automation::ComPtr<ICoAttributeList>(automation::make<testing::RefusingAttributeList>(1).get());
  EXPECT_EQ(messageOf<AttributeError>([&] { client->GetAttributes("/m/a.prt", attributes); }),
            "Error getting attribute name for file /m/a.prt");
  factory->attributeList =
      automation::ComPtr<ICoAttributeList>(automation::make<testing::RefusingAttributeList>(1, E_FAIL).get());
  EXPECT_EQ(messageOf<AttributeError>([&] { client->GetAttributes("/m/a.prt", attributes); }),
            "Error getting attribute list size for file /m/a.prt");
  // A negative size is compared unsigned: the loop runs until the list refuses.
  factory->attributeList = automation::ComPtr<ICoAttributeList>(automation::make<testing::RefusingAttributeList>(-1).get());
  EXPECT_EQ(messageOf<AttributeError>([&] { client->GetAttributes("/m/a.prt", attributes); }),
            "Error getting attribute name for file /m/a.prt");
  // None of the three failed reads appended an entry.
  EXPECT_TRUE(attributes.empty());
  factory->attributeList.reset();
}

// Four entries are sent, each to a fixed system id: entry 0 to id 3, entry 5 to id 0, entry 6 to
// id 2 and entry 9 to id 4. Entries 1 to 4, 7 and 8 are not sent.
TEST_F(CADAdapterClientCOMTest, SetStartFilesSendsFourOfTheTenAndNamesTheRefusedSystem) {
  const StartFiles files = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"};
  const std::vector<std::string> sent = {"SetStartFile 3 f0", "SetStartFile 0 f5", "SetStartFile 2 f6",
                                         "SetStartFile 4 f9"};
  makeClient();
  client->SetStartFiles(files);
  EXPECT_EQ(adapter->calls, sent);

  const char* expected[] = {"Could not set AutoCAD start file f0", "Could not set PRO/E start file f5",
                            "Could not set Solidworks start file f6", "Could not set Inventor start file f9"};
  // Each sent call is refused in turn. The message names the system for that entry and the file,
  // and the log must end at the refused call.
  for (std::size_t refused = 0; refused < sent.size(); ++refused) {
    SCOPED_TRACE(sent[refused]);
    // The log is cleared so that only this run's calls are compared. refuseCalls matches the full
    // recorded text, id and file included.
    adapter->calls.clear();
    adapter->refuseCalls = {sent[refused]};
    EXPECT_EQ(messageOf<StartFileError>([&] { client->SetStartFiles(files); }), expected[refused]);
    // Nothing after the refused call is sent.
    EXPECT_EQ(adapter->calls, std::vector<std::string>(sent.begin(), sent.begin() + refused + 1));
  }
}

// Entry 7 is never sent, yet it is still converted. Because conversion happens in sending order
// between entries 6 and 9, the first three calls go out before an absent entry 7 stops the run.
TEST_F(CADAdapterClientCOMTest, SetStartFilesNeedsAllTenEntries) {
  makeClient();
  StartFiles files = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"};
  files[7] = std::nullopt;  // one that is only converted
  EXPECT_EQ(messageOf<StartFileError>([&] { client->SetStartFiles(files); }),
            "Error allocating string memory when setting startfile (null)");
  EXPECT_EQ(adapter->calls, (std::vector<std::string>{"SetStartFile 3 f0", "SetStartFile 0 f5", "SetStartFile 2 f6"}));
}

// Builds one child as the fake adapter reports it. isRegenerable is set to 1 and familyType
// defaults to "individual".
MemberFields child(const char* docNr, const char* fileName, const char* familyType = "individual") {
  MemberFields s;
  s.docNr = docNr;
  s.fileName = fileName;
  s.familyType = familyType;
  s.isRegenerable = 1;
  return s;
}

// Only neighbouring children with equal document numbers collapse into one appended member, and
// the comparison is case-sensitive. Every child still adds its own link to the parent: "X X Y"
// gives two members and three links.
TEST_F(CADAdapterClientCOMTest, GetChildrenMergesOnlyConsecutiveEqualDocumentNumbers) {
  struct Case {
    const char* name;
    std::vector<const char*> docNrs;
    std::vector<std::string> members;  // document numbers of the appended members
  };
  const Case cases[] = {
      {"X X Y", {"X", "X", "Y"}, {"X", "Y"}},
      {"X Y X", {"X", "Y", "X"}, {"X", "Y", "X"}},
      {"x X (case counts)", {"x", "X"}, {"x", "X"}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh client and fake for each case, so the fake's children list starts empty.
    makeClient();
    for (const char* docNr : c.docNrs) adapter->children.push_back(child(docNr, "/m/c.prt"));
    common::CadMember parent = member("/m/top.asm", "TOP-ASM");
    std::vector<common::CadMember> children;
    client->GetChildren(&parent, children);
    std::vector<std::string> got;
    for (const common::CadMember& m : children) got.push_back(m.DocNr);
    EXPECT_EQ(got, c.members);
    EXPECT_EQ(parent.Links.size(), c.docNrs.size());  // one link per child
  }
}

TEST_F(CADAdapterClientCOMTest, GetChildrenFillsTheLinks) {
  makeClient();
  MemberFields instance = child("ABC:123", "/m/inst.prt", "instance");
  instance.cadSystem = "proe";
  instance.quantity = 4;
  instance.isSuppressed = 1;
  instance.isPlaced = 0;
  instance.linkType = "component";
  MemberFields bolt = child("", "/models/bolt.prt");  // no document number: the dash form
  bolt.linkType = std::nullopt;
  bolt.cadSystem = "solidworks";
  MemberFields generic = child("G", "/m/g.prt", "Instance");  // only "instance" exactly counts
  adapter->children = {instance, bolt, generic};
  common::CadMember parent = member("/m/top.asm", "TOP-ASM");
  // This existing link stays at index 0, so the three new links are read at indices 1 to 3.
  parent.Links.emplace_back();  // kept: links are appended

  std::vector<common::CadMember> children;
  client->GetChildren(&parent, children);

  ASSERT_EQ(children.size(), 3u);
  // With an empty document number one is derived from the file name: "/models/bolt.prt" becomes
  // "bolt-prt".
  EXPECT_EQ(children[1].DocNr, "bolt-prt");
  ASSERT_EQ(parent.Links.size(), 4u);
  const common::CadLink& first = parent.Links[1];
  // "ABC:123" is split at its first ':' into the prefix "ABC" and the key "123". The dash-form key
  // below has no ':' and leaves the prefix empty.
  EXPECT_EQ(first.KeyPrefix, "ABC");
  EXPECT_EQ(first.ChildKey, "123");
  EXPECT_EQ(first.ChildFileName, "/m/inst.prt");
  EXPECT_EQ(first.ChildCadSystem, "proe");
  // Only the family type "instance" gives IsInstance 1; "Instance" on the third child gives 0.
  EXPECT_EQ(first.IsInstance, 1);
  EXPECT_EQ(first.Quantity, 4);
  EXPECT_EQ(first.IsSuppressed, 1);
  EXPECT_EQ(first.IsPlaced, 0);
  EXPECT_EQ(first.LinkType, "component");
  const common::CadLink& second = parent.Links[2];
  EXPECT_EQ(second.KeyPrefix, "");
  EXPECT_EQ(second.ChildKey, "bolt-prt");
  EXPECT_EQ(second.ChildCadSystem, "solidworks");
  EXPECT_EQ(second.IsInstance, 0);
  // An absent link type arrives in the link as an empty string.
  EXPECT_EQ(second.LinkType, "");  // an absent link type
  EXPECT_EQ(parent.Links[3].IsInstance, 0);
}

TEST_F(CADAdapterClientCOMTest, GetChildrenUpdatesTheParentFromTheAdapter) {
  struct Case {
    const char* name;
    const char* newDocNr;
    const char* expectedDocNr;
  };
  // Case is copied out of the initializer list on each round.
  for (const Case c : {Case{"new document number", "NEW-ASM", "NEW-ASM"}, Case{"empty one kept", "", "TOP-ASM"}}) {
    SCOPED_TRACE(c.name);
    makeClient();
    MemberFields after = child(c.newDocNr, "/m/top2.asm", "generic");
    after.name = "top2.asm";
    after.action = "done";
    after.partNr = "P9";
    after.isRoot = 1;
    after.type = 2;
    after.reference = 88;
    after.genericRef = 66;
    after.genericType = 2;
    after.isRegenerable = 0;
    // The fake's handle is 99, but the parent must keep its own Handle of 3.
    after.handle = 99;  // not copied
    adapter->parentAfter = after;
    common::CadMember parent = member("/m/top.asm", "TOP-ASM");
    parent.Handle = 3;
    parent.Attributes.emplace_back();
    std::vector<common::CadMember> children;

    client->GetChildren(&parent, children);

    EXPECT_EQ(adapter->calls, std::vector<std::string>{"GetMemberChildren /m/top.asm"});
    // An empty document number from the adapter keeps the parent's old one. Any other value
    // replaces it.
    EXPECT_EQ(parent.DocNr, c.expectedDocNr);
    EXPECT_EQ(parent.FileName, "/m/top2.asm");
    EXPECT_EQ(parent.Name, "top2.asm");
    EXPECT_EQ(parent.Action, "done");
    EXPECT_EQ(parent.PartNr, "P9");
    EXPECT_EQ(parent.FamilyType, "generic");
    EXPECT_EQ(parent.IsRoot, 1);
    EXPECT_EQ(parent.Type, 2);
    EXPECT_EQ(parent.ModelName.reference(), 88);
    // An adapter isRegenerable of 0 becomes NotRegenerable 1. The Generic member is built from
    // genericRef 66 and genericType 2.
    EXPECT_EQ(parent.NotRegenerable, 1);
    ASSERT_TRUE(parent.Generic);
    EXPECT_EQ(parent.Generic->ModelName.reference(), 66);
    EXPECT_EQ(parent.Generic->Type, 2);
    EXPECT_EQ(parent.Handle, 3);
    // The attribute added before the call is still the only one, so GetChildren leaves the
    // parent's attributes alone.
    EXPECT_EQ(parent.Attributes.size(), 1u);
  }
}

TEST_F(CADAdapterClientCOMTest, GetChildrenFailuresNameTheParentFile) {
  makeClient();
  adapter->children = {child("X", "/m/x.prt")};
  common::CadMember parent = member("/m/top.asm");
  std::vector<common::CadMember> children;
  // The second member object is the child's: refuse to create it.
  int created = 0;
  factory->makeMember = [&]() -> automation::ComPtr<ICoCADMember> {
    // Returning an empty reference makes the fake factory fail the creation of the child's member
    // object.
    if (++created == 2) return {};
    return automation::ComPtr<ICoCADMember>(automation::make<karvo::objects::CoCADMember>().get());
  };
  EXPECT_EQ(messageOf<RelationshipError>([&] { client->GetChildren(&parent, children); }),
            "Error creating CAD member when getting children for /m/top.asm");
  // A child object whose getters fail.
  std::vector<std::string> log;
  created = 0;
  factory->makeMember = [&]() -> automation::ComPtr<ICoCADMember> {
    // Only the second created object is replaced. The parent's object reads normally, and the
    // failure comes from turning the child's object into a record.
    if (++created == 2) return automation::ComPtr<ICoCADMember>(automation::make<testing::RecordingMember>(&log, "GetDocNR").get());
    return automation::ComPtr<ICoCADMember>(automation::make<karvo::objects::CoCADMember>().get());
  };
  EXPECT_EQ(messageOf<RelationshipError>([&] { client->GetChildren(&parent, children); }),
            "Error creating CAD member from object when getting children for /m/top.asm");
  // No child was appended by either failed call.
  EXPECT_TRUE(children.empty());
  // Both lambdas capture `created` and `log` by reference. Clearing the hook keeps the factory
  // from calling them after those locals are gone.
  factory->makeMember = nullptr;
}

// A call that finds the adapter's server gone fails as a refusal does; the next call
// runs on a new adapter that was first given what the run had set up. Other failures
// keep the adapter.
TEST_F(CADAdapterClientCOMTest, AnAdapterWhoseServerHasGoneIsReplacedByTheNextCall) {
  // Two of the answers mean the server is gone and must lose the adapter; E_FAIL is an ordinary
  // refusal and must keep it.
  for (const HRESULT answer : {RPC_E_DISCONNECTED, RPC_S_SERVER_UNAVAILABLE, E_FAIL}) {
    SCOPED_TRACE(answer);
    makeClient();
    // These calls are recorded for replay. The second SetStartFile for system 7 replaces the
    // first, and the empty loadpoint is replayed as empty.
    client->SetLoadPoint("");
    client->SetStartFile(7, "/w/tambrel.ini");
    client->SetStartFile(7, "/w/other.ini");
    ASSERT_TRUE(client->InitCADSystem(7));
    const common::CadMember m = member("/m/a.prt");
    adapter->refuse["Save"] = answer;
    EXPECT_EQ(messageOf<SaveError>([&] { client->Save(&m); }), "Could not save file /m/a.prt");
    // The factory hands this fake out if the client asks for a new adapter.
    const automation::ComPtr<FakeAdapter> second = automation::make<FakeAdapter>();
    factory->adapter = second;
    adapter->refuse.clear();
    client->Save(&m);
    if (answer == E_FAIL) {
      // After E_FAIL no new adapter was made, and the retried Save reached the first fake.
      EXPECT_EQ(factory->adaptersCreated, 1);
      EXPECT_EQ(adapter->calls.back(), "Save /m/a.prt");
      EXPECT_TRUE(second->calls.empty());
    } else {
      // The new adapter receives the loadpoint, the start file and the started system first, and
      // only then the Save that needed it.
      EXPECT_EQ(factory->adaptersCreated, 2);
      EXPECT_EQ(second->calls, (std::vector<std::string>{"SetLoadPoint ", "SetStartFile 7 /w/other.ini",
                                                         "InitCADSystem 7", "Save /m/a.prt"}));
    }
    // The client is dropped at the end of each round, releasing its adapters before the next round
    // builds new ones.
    client.reset();
  }
}

// A new adapter that cannot be made, or that refuses the setup, fails the call with the
// call's own error; each later call tries again. After Exit a new adapter starts no CAD
// system.
TEST_F(CADAdapterClientCOMTest, AFailedReactivationFailsThatCallOnly) {
  makeClient();
  client->SetStartFile(7, "/w/tambrel.ini");
  ASSERT_TRUE(client->InitCADSystem(7));
  const common::CadMember m = member("/m/a.prt", "A-PRT");
  // A disconnection answer to Erase fails the Erase and loses the adapter.
  adapter->refuse["Erase"] = RPC_E_DISCONNECTED;
  EXPECT_EQ(messageOf<EraseError>([&] { client->Erase(m); }), "Could not erase A-PRT");

  // Creation fails during re-activation, and Close throws CloseError with its own message, not a
  // construction error.
  factory->adapterResult = CO_E_SERVER_EXEC_FAILURE;
  EXPECT_EQ(messageOf<CloseError>([&] { client->Close(&m); }), "Error closing file /m/a.prt");
  factory->adapterResult = S_OK;
  const automation::ComPtr<FakeAdapter> refusing = automation::make<FakeAdapter>();
  refusing->refuse["InitCADSystem"] = E_FAIL;
  factory->adapter = refusing;
  // The new adapter refuses the replayed InitCADSystem, so DesignateParameter fails with its own
  // message. The log shows it was never sent.
  EXPECT_EQ(messageOf<DesignateError>([&] { client->DesignateParameter(m, "DESC"); }),
            "Error designating parameter, name = DESC");
  EXPECT_EQ(refusing->calls, (std::vector<std::string>{"SetStartFile 7 /w/tambrel.ini", "InitCADSystem 7"}));

  // The third attempt succeeds: the setup is replayed, then Close and Exit run on the new adapter.
  const automation::ComPtr<FakeAdapter> third = automation::make<FakeAdapter>();
  factory->adapter = third;
  client->Close(&m);
  client->Exit();
  EXPECT_EQ(third->calls, (std::vector<std::string>{"SetStartFile 7 /w/tambrel.ini", "InitCADSystem 7",
                                                    "Close /m/a.prt", "Exit"}));
  // Losing the adapter again on SetLoadPoint shows two things. The fourth adapter gets the start
  // file but no InitCADSystem 7, because Exit cleared the systems to restart. It also gets no
  // loadpoint, because the refused SetLoadPoint was never recorded.
  third->refuse["SetLoadPoint"] = RPC_E_DISCONNECTED;
  EXPECT_EQ(messageOf<LoadPointError>([&] { client->SetLoadPoint("/cad"); }), "Error setting loadpoint: /cad");
  const automation::ComPtr<FakeAdapter> fourth = automation::make<FakeAdapter>();
  factory->adapter = fourth;
  EXPECT_TRUE(client->InitCADSystems());
  EXPECT_EQ(fourth->calls, (std::vector<std::string>{"SetStartFile 7 /w/tambrel.ini", "InitCADSystems"}));
}

}  // namespace
}  // namespace tambrel::client
