/*
 * Tests the conversions against RecordingMember, a fake ICoCADMember that logs each call's name.
 * Its setters store values keyed by property name, and its getters answer from those stores, so
 * copying a record and then building from the same object is a round trip. The tests check the
 * order of calls, the generic setters that appear only when a Generic exists, the Generic that
 * building always creates, and the rule that a failing call neither stops later calls nor changes
 * the field it would have filled.
 */
#include "common/cad_member_conversion.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/cad_vocabulary.h"
#include "platform/automation/object.h"

namespace {

using common::CadMember;

// A member object that records every call, built from the interface's own list of
// operations: setters store, getters answer what was stored (or nothing).
class RecordingMember final : public automation::Implements<ICoCADMember> {
 public:
// Each interface method becomes an override that forwards its single argument to the record
// overload matching its type (BSTR, BSTR*, LONG or LONG*), so every method in the list must take
// exactly one such parameter.
#define RECORDING_METHOD(number, method, help, ...)                                    \
  HRESULT method(AUTOMATION_EACH(AUTOMATION_PARAM_DECL, __VA_ARGS__)) override {       \
    return record(#method, AUTOMATION_EACH(AUTOMATION_PARAM_ARG, __VA_ARGS__));        \
  }
  KARVO_ICOCADMEMBER_METHODS(RECORDING_METHOD)
#undef RECORDING_METHOD

  std::vector<std::string> calls;
  std::map<std::string, std::u16string> texts;
  std::map<std::string, LONG> longs;
  std::string failing;  // the one operation that fails, if any

 private:
  // Drops the three-letter Set or Get prefix, so SetDocNR and GetDocNR share the key DocNR; this
  // shared key is what lets a getter answer what a setter stored.
  static std::string property(const char* method) { return std::string(method).substr(3); }
  HRESULT record(const char* method, BSTR value) {
    calls.push_back(method);
    // The failing call is still logged before it fails, so the call counts include it, but it
    // stores nothing.
    if (failing == method) return E_FAIL;
    texts[property(method)] = std::u16string(automation::textOf(value));
    return S_OK;
  }
  HRESULT record(const char* method, BSTR* value) {
    calls.push_back(method);
    if (failing == method) return E_FAIL;
    const auto it = texts.find(property(method));
    *value = it == texts.end() ? nullptr : automation::Bstr(it->second).release();
    return S_OK;
  }
  HRESULT record(const char* method, LONG value) {
    calls.push_back(method);
    if (failing == method) return E_FAIL;
    longs[property(method)] = value;
    return S_OK;
  }
  HRESULT record(const char* method, LONG* value) {
    calls.push_back(method);
    if (failing == method) return E_FAIL;
    const auto it = longs.find(property(method));
    *value = it == longs.end() ? 0 : it->second;
    return S_OK;
  }
};

// NotRegenerable 1 should come out as IsRegenerable 0, and Handle 99 can be told apart from the
// defaults.
CadMember sampleRecord(bool withGeneric) {
  CadMember r;
  r.Name = "bolt.prt";
  r.FileName = "/models/bolt.prt";
  r.DocNr = "BOLT-PRT";
  r.PartNr = "4711";
  r.FamilyType = common::kFamilyTypeIndividual;
  r.Action = "opaque";
  r.CadSystem = common::kCadSystemProe;
  r.NotRegenerable = 1;
  r.ModelName = common::RegisteredName::fromText(u"BOLT");
  r.Type = common::kTypePart;
  r.IsRoot = 1;
  r.Handle = 99;
  if (withGeneric) {
    r.Generic = std::make_unique<CadMember>();
    r.Generic->ModelName = common::RegisteredName::fromText(u"BOLT_GENERIC");
    r.Generic->Type = common::kTypeAssembly;
  }
  return r;
}

TEST(CadMemberConversionTest, CopySetsPropertiesInOrder) {
  // Runs once without and once with a generic; only the second run should add the two generic
  // setters at the end.
  for (bool withGeneric : {false, true}) {
    auto member = automation::make<RecordingMember>();
    ASSERT_EQ(common::copyCadMemberToMember(sampleRecord(withGeneric), member.get()), S_OK);
    std::vector<std::string> expected = {"SetCADSystem", "SetName",   "SetFilename", "SetDocNR",     "SetPartNR",
                                         "SetFamilyType", "SetAction", "SetType",     "SetIsRoot",    "SetReference",
                                         "SetQuantity",   "SetHandle", "SetIsRegenerable"};
    if (withGeneric) expected.insert(expected.end(), {"SetGenericRef", "SetGenericType"});
    EXPECT_EQ(member->calls, expected);
    EXPECT_EQ(member->longs["Quantity"], 1);
    EXPECT_EQ(member->longs["IsRegenerable"], 0);
    EXPECT_EQ(member->texts["CADSystem"], u"proe");
    EXPECT_EQ(member->longs["Reference"], common::referenceFor(u"BOLT"));
    // Revision is never set by the copy.
    EXPECT_FALSE(member->longs.count("Revision"));
  }
}

TEST(CadMemberConversionTest, BuildReadsPropertiesInOrderAndAlwaysMakesAGeneric) {
  auto member = automation::make<RecordingMember>();
  // Fills the fake from a record without a generic, so the generic getters find nothing stored and
  // answer 0.
  ASSERT_EQ(common::copyCadMemberToMember(sampleRecord(false), member.get()), S_OK);
  member->calls.clear();
  CadMember r;
  ASSERT_EQ(common::cadMemberFromMember(member.get(), r), S_OK);
  EXPECT_EQ(member->calls,
            (std::vector<std::string>{"GetCADSystem", "GetName", "GetFilename", "GetDocNR", "GetPartNR", "GetFamilyType",
                                      "GetAction", "GetType", "GetIsRoot", "GetReference", "GetGenericRef",
                                      "GetGenericType", "GetHandle", "GetIsRegenerable"}));
  EXPECT_EQ(r.Name, "bolt.prt");
  EXPECT_EQ(r.FileName, "/models/bolt.prt");
  // The name is recovered from the stored reference token through the registry.
  EXPECT_EQ(r.ModelName.text(), u"BOLT");
  EXPECT_EQ(r.IsRoot, 1);
  EXPECT_EQ(r.Handle, 99);
  EXPECT_EQ(r.NotRegenerable, 1);
  // A Generic exists even though the source had none; it holds reference 0 and type 0.
  ASSERT_TRUE(r.Generic);
  EXPECT_EQ(r.Generic->ModelName.reference(), 0);
  EXPECT_EQ(r.Generic->Type, 0);
}

TEST(CadMemberConversionTest, FailingCallsDoNotStopTheOthers) {
  auto member = automation::make<RecordingMember>();
  member->failing = "SetName";
  EXPECT_EQ(common::copyCadMemberToMember(sampleRecord(true), member.get()), E_FAIL);
  // 15 is the 13 plain setters plus the 2 generic setters.
  EXPECT_EQ(member->calls.size(), 15u) << "every setter is still called";
  EXPECT_EQ(member->texts["Filename"], u"/models/bolt.prt");
  EXPECT_EQ(member->longs["GenericType"], common::kTypeAssembly);

  // These getters sit early, in the middle and last in the read order. Because SetName failed
  // above, the fake holds no Name, so GetName succeeds with a null text and overwrites kept with
  // an empty string.
  for (const char* getter : {"GetIsRegenerable", "GetName", "GetHandle"}) {
    member->failing = getter;
    member->calls.clear();
    CadMember r;
    r.Name = "kept";
    r.Handle = 5;
    r.NotRegenerable = 0;
    EXPECT_EQ(common::cadMemberFromMember(member.get(), r), E_FAIL) << getter;
    // All 14 getters run even though one fails.
    EXPECT_EQ(member->calls.size(), 14u) << getter;
    EXPECT_EQ(r.FileName, "/models/bolt.prt") << getter;
    // A field whose read failed keeps what it held.
    EXPECT_EQ(r.Name, member->failing == "GetName" ? "kept" : "") << getter;
    EXPECT_EQ(r.Handle, member->failing == "GetHandle" ? 5 : 99) << getter;
    EXPECT_EQ(r.NotRegenerable, member->failing == "GetIsRegenerable" ? 0 : 1) << getter;
  }
}

}  // namespace
