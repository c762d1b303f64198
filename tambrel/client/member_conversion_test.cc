// MemberToCOM, MemberFromCOM and SplitDocumentNumber: the order of the calls on the member
// object, the values that cross, and what a refused call leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tambrel/client/cad_adapter_client_com.h"
#include "tambrel/client/test_fakes.h"

namespace tambrel::client {
namespace {

using automation::Bstr;
using automation::ComPtr;
using testing::FakeFactory;
using testing::MemberFields;
using testing::RecordingMember;
using testing::textOf;

// Lists the setter names in the order MemberToCOM calls them. SetQuantity is sent even though
// CadMember has no such field, and the generic's type comes before its reference.
const std::vector<std::string> kAllSetters = {"SetCADSystem", "SetName",      "SetFilename", "SetDocNR",
                                              "SetPartNR",    "SetFamilyType", "SetAction",   "SetType",
                                              "SetIsRoot",    "SetReference", "SetQuantity", "SetGenericType",
                                              "SetGenericRef", "SetHandle"};
// Lists the getter names in the order MemberFromCOM calls them. The generic's reference comes
// before its type, no quantity is read, and the regeneration status is read last.
const std::vector<std::string> kAllGetters = {"GetCADSystem", "GetName",      "GetFilename",   "GetDocNR",
                                              "GetPartNR",    "GetFamilyType", "GetAction",     "GetType",
                                              "GetIsRoot",    "GetReference", "GetGenericRef", "GetGenericType",
                                              "GetHandle",    "GetIsRegenerable"};

// Each test gets a fresh client built around a FakeFactory that the test can steer.
class MemberConversionTest : public ::testing::Test {
 protected:
  // The client takes ownership of the fake factory. The raw pointer stays valid for as long as
  // client lives, so tests can change what the factory returns.
  MemberConversionTest() {
    auto owned = std::make_unique<FakeFactory>();
    factory = owned.get();
    client = std::make_unique<CADAdapterClientCOM>(std::move(owned));
  }

  // DocNr carries a colon, and NotRegenerable is set even though MemberToCOM sends no regeneration
  // status.
  static common::CadMember sampleMember() {
    common::CadMember m;
    m.CadSystem = "proe";
    m.Name = "bolt.prt";
    m.FileName = "/models/bolt.prt";
    m.DocNr = "ABC:123";
    m.PartNr = "P-1";
    m.FamilyType = "instance";
    m.Action = "regen";
    m.Type = 1;
    m.IsRoot = 1;
    m.ModelName = common::RegisteredName::fromReference(77);
    m.Handle = 9;
    m.NotRegenerable = 1;
    return m;
  }

  // The value starts at -1, so a getter that writes nothing shows up as a mismatch.
  static LONG longOf(HRESULT (ICoCADMember::*get)(LONG*), ICoCADMember* m) {
    LONG value = -1;
    EXPECT_EQ((m->*get)(&value), S_OK);
    return value;
  }
  // Reads a text field through a member getter and converts it for comparison, failing the test if
  // the getter fails.
  static std::string textOfMember(HRESULT (ICoCADMember::*get)(BSTR*), ICoCADMember* m) {
    Bstr value;
    EXPECT_EQ((m->*get)(value.out()), S_OK);
    return textOf(value.get());
  }

  FakeFactory* factory;
  std::unique_ptr<CADAdapterClientCOM> client;
};

TEST_F(MemberConversionTest, MemberToCOMCallsTheSettersInTheBatchToolsOrder) {
  std::vector<std::string> log;
  ComPtr<RecordingMember> recorder = automation::make<RecordingMember>(&log);
  // Every member the client asks for is the recorder, so the test sees each call MemberToCOM
  // makes.
  factory->makeMember = [&] { return ComPtr<ICoCADMember>(recorder.get()); };
  common::CadMember member = sampleMember();
  // Gives the record a generic, so that its type 2 and reference 55 can be told apart from the
  // defaults.
  member.Generic = std::make_unique<common::CadMember>();
  member.Generic->Type = 2;
  member.Generic->ModelName = common::RegisteredName::fromReference(55);

  ComPtr<ICoCADMember> object;
  client->MemberToCOM(member, object);

  ASSERT_TRUE(object);
  EXPECT_EQ(log, kAllSetters);  // SetIsRegenerable is never called
  ICoCADMember* m = recorder->inner();
  EXPECT_EQ(textOfMember(&ICoCADMember::GetCADSystem, m), "proe");
  EXPECT_EQ(textOfMember(&ICoCADMember::GetName, m), "bolt.prt");
  EXPECT_EQ(textOfMember(&ICoCADMember::GetFilename, m), "/models/bolt.prt");
  EXPECT_EQ(textOfMember(&ICoCADMember::GetDocNR, m), "ABC:123");
  EXPECT_EQ(textOfMember(&ICoCADMember::GetPartNR, m), "P-1");
  EXPECT_EQ(textOfMember(&ICoCADMember::GetFamilyType, m), "instance");
  EXPECT_EQ(textOfMember(&ICoCADMember::GetAction, m), "regen");
  EXPECT_EQ(longOf(&ICoCADMember::GetType, m), 1);
  EXPECT_EQ(longOf(&ICoCADMember::GetIsRoot, m), 1);
  EXPECT_EQ(longOf(&ICoCADMember::GetReference, m), 77);
  // Quantity is always sent as 1, whatever the record holds.
  EXPECT_EQ(longOf(&ICoCADMember::GetQuantity, m), 1);
  EXPECT_EQ(longOf(&ICoCADMember::GetGenericType, m), 2);
  EXPECT_EQ(longOf(&ICoCADMember::GetGenericRef, m), 55);
  EXPECT_EQ(longOf(&ICoCADMember::GetHandle, m), 9);
}

TEST_F(MemberConversionTest, MemberToCOMWithoutGenericSendsZeros) {
  std::vector<std::string> log;
  ComPtr<RecordingMember> recorder = automation::make<RecordingMember>(&log);
  factory->makeMember = [&] { return ComPtr<ICoCADMember>(recorder.get()); };
  recorder->inner()->SetGenericType(8);  // values a missed call would leave behind
  recorder->inner()->SetGenericRef(8);

  ComPtr<ICoCADMember> object;
  client->MemberToCOM(sampleMember(), object);

  ASSERT_TRUE(object);
  EXPECT_EQ(log, kAllSetters);
  // Both values are overwritten with 0, because MemberToCOM uses 0 when Generic is absent.
  EXPECT_EQ(longOf(&ICoCADMember::GetGenericType, recorder->inner()), 0);
  EXPECT_EQ(longOf(&ICoCADMember::GetGenericRef, recorder->inner()), 0);
}

TEST_F(MemberConversionTest, MemberToCOMStopsAtTheFirstRefusedSetterAndLeavesTheSlotEmpty) {
  // For each position, the recorder refuses that setter. With failing at 3, the log holds the
  // first four names, SetCADSystem through SetDocNR.
  for (std::size_t failing = 0; failing < kAllSetters.size(); ++failing) {
    SCOPED_TRACE(kAllSetters[failing]);
    std::vector<std::string> log;
    ComPtr<RecordingMember> recorder = automation::make<RecordingMember>(&log, kAllSetters[failing]);
    factory->makeMember = [&] { return ComPtr<ICoCADMember>(recorder.get()); };
    // The slot starts filled, so the test shows that MemberToCOM empties it before trying.
    ComPtr<ICoCADMember> object = ComPtr<ICoCADMember>(automation::make<karvo::objects::CoCADMember>().get());

    client->MemberToCOM(sampleMember(), object);

    EXPECT_FALSE(object);
    EXPECT_EQ(log, std::vector<std::string>(kAllSetters.begin(), kAllSetters.begin() + failing + 1));
  }
}

TEST_F(MemberConversionTest, MemberToCOMLeavesTheSlotEmptyWhenNoObjectIsCreated) {
  ComPtr<ICoCADMember> object;
  // A failed creation ends the conversion before any text is converted.
  factory->memberResult = E_OUTOFMEMORY;
  client->MemberToCOM(sampleMember(), object);
  EXPECT_FALSE(object);

  factory->memberResult = S_OK;
  // MemberToCOM checks the pointer as well as the result, so this case also leaves the slot empty.
  factory->makeMember = [] { return ComPtr<ICoCADMember>(); };  // success without an object
  client->MemberToCOM(sampleMember(), object);
  EXPECT_FALSE(object);
}

TEST_F(MemberConversionTest, MemberFromCOMCallsTheGettersInOrderAndFillsTheRecord) {
  std::vector<std::string> log;
  ComPtr<RecordingMember> recorder = automation::make<RecordingMember>(&log);
  MemberFields fields;
  fields.cadSystem = "proe";
  fields.name = "asm.asm";
  fields.fileName = "/m/asm.asm";
  fields.docNr = "ASM-ASM";
  fields.partNr = "P-2";
  fields.familyType = "generic";
  fields.action = "act";
  fields.type = 2;
  fields.isRoot = 1;
  fields.reference = 31;
  fields.genericRef = 41;
  fields.genericType = 1;
  fields.handle = 5;
  testing::fill(recorder->inner(), fields);

  // The recorder is passed in place of a plain member, so its log shows the order of the getters.
  std::unique_ptr<common::CadMember> member = client->MemberFromCOM(recorder.get());

  ASSERT_TRUE(member);
  EXPECT_EQ(log, kAllGetters);
  EXPECT_EQ(member->CadSystem, "proe");
  EXPECT_EQ(member->Name, "asm.asm");
  EXPECT_EQ(member->FileName, "/m/asm.asm");
  EXPECT_EQ(member->DocNr, "ASM-ASM");
  EXPECT_EQ(member->PartNr, "P-2");
  EXPECT_EQ(member->FamilyType, "generic");
  EXPECT_EQ(member->Action, "act");
  EXPECT_EQ(member->Type, 2);
  EXPECT_EQ(member->IsRoot, 1);
  EXPECT_EQ(member->ModelName.reference(), 31);
  EXPECT_EQ(member->Handle, 5);
  ASSERT_TRUE(member->Generic);
  EXPECT_EQ(member->Generic->ModelName.reference(), 41);
  EXPECT_EQ(member->Generic->Type, 1);
}

TEST_F(MemberConversionTest, MemberFromCOMSetsNotRegenerableOnlyForZero) {
  struct Case {
    LONG isRegenerable;
    std::int32_t notRegenerable;
  };
  // Only zero counts as not regenerable; negative and large values map to 0, just as 1 does.
  for (const Case c : {Case{0, 1}, Case{1, 0}, Case{-1, 0}, Case{5, 0}}) {
    SCOPED_TRACE(c.isRegenerable);
    auto object = automation::make<karvo::objects::CoCADMember>();
    object->SetIsRegenerable(c.isRegenerable);
    // Each case uses a plain member object whose other fields keep their defaults.
    std::unique_ptr<common::CadMember> member = client->MemberFromCOM(object.get());
    ASSERT_TRUE(member);
    EXPECT_EQ(member->NotRegenerable, c.notRegenerable);
  }
}

TEST_F(MemberConversionTest, MemberFromCOMAlwaysGivesAGenericAndReadsNullTextsAsEmpty) {
  auto object = automation::make<karvo::objects::CoCADMember>();  // every text null, every number 0
  std::unique_ptr<common::CadMember> member = client->MemberFromCOM(object.get());
  ASSERT_TRUE(member);
  // Null texts convert to empty strings rather than failing the conversion.
  EXPECT_EQ(member->Name, "");
  EXPECT_EQ(member->CadSystem, "");
  ASSERT_TRUE(member->Generic);
  EXPECT_EQ(member->Generic->ModelName.reference(), 0);
  EXPECT_EQ(member->Generic->Type, 0);
  // Only one level is built: the generic has no generic of its own.
  EXPECT_FALSE(member->Generic->Generic);
}

TEST_F(MemberConversionTest, MemberFromCOMGivesNoneWhenAGetterFails) {
  // Each getter fails in turn, and the log ends at the failing one, which shows that the chain
  // stops at the first failure.
  for (std::size_t failing = 0; failing < kAllGetters.size(); ++failing) {
    SCOPED_TRACE(kAllGetters[failing]);
    std::vector<std::string> log;
    ComPtr<RecordingMember> recorder = automation::make<RecordingMember>(&log, kAllGetters[failing]);
    EXPECT_EQ(client->MemberFromCOM(recorder.get()), nullptr);
    EXPECT_EQ(log, std::vector<std::string>(kAllGetters.begin(), kAllGetters.begin() + failing + 1));
  }
  // A null object is refused before any call is made.
  EXPECT_EQ(client->MemberFromCOM(nullptr), nullptr);
}

TEST_F(MemberConversionTest, SplitDocumentNumberAtTheFirstColon) {
  struct Case {
    const char* docNr;
    const char* keyPrefix;
    const char* childKey;
  };
  // The number is split at the first colon only. With no colon, the prefix is cleared and the
  // whole number becomes the child key; an empty side stays empty.
  const Case cases[] = {
      {"ABC:123", "ABC", "123"}, {"ABC", "", "ABC"}, {"ABC:", "ABC", ""},
      {"A:B:C", "A", "B:C"},     {":X", "", "X"},    {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.docNr);
    common::CadLink link;
    // Both keys start as "old" to show that every case overwrites them.
    link.KeyPrefix = "old";
    link.ChildKey = "old";
    client->SplitDocumentNumber(link, c.docNr);
    EXPECT_EQ(link.KeyPrefix, c.keyPrefix);
    EXPECT_EQ(link.ChildKey, c.childKey);
  }
}

TEST_F(MemberConversionTest, SplitDocumentNumberLooksAtTheFirst8191CharactersOnly) {
  // The two checks below depend on this exact limit.
  ASSERT_EQ(kMaxDocumentNumberLength, 8191u);
  const std::string head(kMaxDocumentNumberLength - 2, 'A');
  common::CadLink link;
  // head is 8189 characters, so the colon sits at index 8189 and B at 8190, the last index kept;
  // "tail" is dropped.
  client->SplitDocumentNumber(link, head + ":B" + "tail");  // the colon lies inside the limit
  EXPECT_EQ(link.KeyPrefix, head);
  EXPECT_EQ(link.ChildKey, "B");

  const std::string full(kMaxDocumentNumberLength, 'A');
  // Here the colon falls at index 8191, just past the 8191 characters kept, so no colon is found
  // and the cut text becomes the child key.
  client->SplitDocumentNumber(link, full + ":B");  // the colon lies beyond it
  EXPECT_EQ(link.KeyPrefix, "");
  EXPECT_EQ(link.ChildKey, full);
}

}  // namespace
}  // namespace tambrel::client
