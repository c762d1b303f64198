// Parameters: values of every type, visits, creation, setting and designation.
#include <gmock/gmock.h>

#include "common/text.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace toolkit::testing {
namespace {

using common::toNarrow;
using common::toUtf16;
using ::testing::ElementsAre;

// Before each test the session holds part.prt, whose six parameters include COST and cost, which
// differ only by case.
class ParameterTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The word after the type marks MATERIAL as designated; MATERIAL's value holds a blank, and
    // cost has an empty text.
    writeModel("part.prt", "PRT",
               "param COST real = 12.5\n"
               "param MATERIAL text designated = STEEL 42\n"
               "param QTY integer = -4\n"
               "param CHECKED yesno = yes\n"
               "param SP:DOC_NR text = X-1\n"
               "param cost text =\n");
    startInModels();
    // part_ is the part as an owner item and is used by every helper below.
    part_ = itemOf(retrieve(u"part", kMdlPart));
  }

  // Records a failure for a missing name but still returns the default parameter, so the test goes
  // on.
  ProParameter param(std::u16string_view name) {
    ProParameter p;
    EXPECT_EQ(kit_->ProParameterInit(part_, name, p), kOk) << toNarrow(name);
    return p;
  }

  ProParamvalue value(std::u16string_view name) {
    ProParamvalue v;
    // Goes through param, so a missing name records two failures.
    EXPECT_EQ(kit_->ProParameterValueGet(param(name), v), kOk) << toNarrow(name);
    return v;
  }

  // A null filter lets every parameter through, so this gives every name in visit order.
  std::vector<std::string> visitNames() {
    std::vector<std::string> names;
    EXPECT_EQ(kit_->ProParameterVisit(part_, nullptr,
                                      [&](const ProParameter& p) {
                                        names.push_back(toNarrow(p.name));
                                        return kOk;
                                      }),
              kOk);
    return names;
  }

  // Builds a text value; the fields for other types keep their defaults.
  static ProParamvalue text(std::u16string_view t) {
    ProParamvalue v;
    v.type = kParamText;
    v.text = t;
    return v;
  }

  ProModelitem part_;
};

TEST_F(ParameterTest, ValuesOfEveryType) {
  ProParamvalue v = value(u"COST");
  EXPECT_EQ(v.type, kParamReal);
  EXPECT_EQ(v.real, 12.5);
  v = value(u"MATERIAL");
  EXPECT_EQ(v.type, kParamText);
  EXPECT_EQ(v.text, u"STEEL 42");
  v = value(u"QTY");
  EXPECT_EQ(v.type, kParamInteger);
  EXPECT_EQ(v.integer, -4);
  v = value(u"CHECKED");
  EXPECT_EQ(v.type, kParamYesNo);
  EXPECT_TRUE(v.yesNo);
  v = value(u"SP:DOC_NR");
  EXPECT_EQ(v.text, u"X-1");
  // This is the last parameter in the file, a second one apart from COST.
  v = value(u"cost");  // names are exact: COST and cost are two parameters
  EXPECT_EQ(v.type, kParamText);
  EXPECT_EQ(v.text, u"");

  ProParameter p;
  // "Cost" matches neither COST nor cost, because parameter names are compared exactly.
  EXPECT_EQ(kit_->ProParameterInit(part_, u"Cost", p), kNotFound);
  // A name longer than kMaxNameLength is refused as bad input rather than reported missing.
  EXPECT_EQ(kit_->ProParameterInit(part_, std::u16string(kMaxNameLength + 1, u'A'), p), kBadInputs);
  // An item of feature kind on the same model gives kBadContext, not kNotFound.
  ProModelitem feature{part_.owner, 1, kItemFeature};
  EXPECT_EQ(kit_->ProParameterInit(feature, u"COST", p), kBadContext);
}

TEST_F(ParameterTest, VisitFollowsTheModelsOrderWithFilterAndStop) {
  EXPECT_THAT(visitNames(), ElementsAre("COST", "MATERIAL", "QTY", "CHECKED", "SP:DOC_NR", "cost"));

  // A filter skips with kContinue; the action may call the kit itself.
  std::vector<std::string> designated;
  Status s = kit_->ProParameterVisit(
      part_,
      [&](const ProParameter& p) {
        bool d = false;
        // The filter keeps only designated parameters by calling the kit from inside the visit;
        // kContinue skips a parameter without stopping.
        return kit_->ProParameterDesignationVerify(p, d) == kOk && d ? kOk : kContinue;
      },
      [&](const ProParameter& p) {
        designated.push_back(toNarrow(p.name));
        return kOk;
      });
  EXPECT_EQ(s, kOk);
  EXPECT_THAT(designated, ElementsAre("MATERIAL"));

  // An action's failure stops the visit and is its result.
  int seen = 0;
  s = kit_->ProParameterVisit(part_, nullptr,
                              [&](const ProParameter&) { return ++seen == 2 ? kGeneralError : kOk; });
  EXPECT_EQ(s, kGeneralError);
  EXPECT_EQ(seen, 2);
  // So does a filter's answer other than kOk and kContinue.
  s = kit_->ProParameterVisit(
      part_, [](const ProParameter&) { return kNotFound; }, [](const ProParameter&) { return kOk; });
  EXPECT_EQ(s, kNotFound);
}

TEST_F(ParameterTest, CreateSetAndDesignate) {
  ProParameter created;
  // A parameter can be created with an empty text.
  ASSERT_EQ(kit_->ProParameterCreate(part_, u"NEW", text(u""), created), kOk);
  EXPECT_EQ(created.name, u"NEW");
  EXPECT_EQ(value(u"NEW").text, u"");
  // A taken name gives kAlreadyExists; the next lines show NEW still has its empty text until it
  // is set.
  EXPECT_EQ(kit_->ProParameterCreate(part_, u"NEW", text(u"again"), created), kAlreadyExists);
  EXPECT_EQ(kit_->ProParameterValueSet(param(u"NEW"), text(u"set")), kOk);
  EXPECT_EQ(value(u"NEW").text, u"set");
  EXPECT_THAT(visitNames(), ::testing::Contains("NEW"));

  struct Case {
    const char* what;
    std::u16string name;
    ProParamvalue value;
    Status create;
  };
  // Type 54 is not a value type the kit knows, so creating with it is refused.
  ProParamvalue unknownType = text(u"x");
  unknownType.type = 54;
  // A text of exactly kMaxLineLength characters is accepted and one more is too long; a line break
  // makes the value bad input.
  const Case cases[] = {
      {"value beyond the line", u"LONG", text(std::u16string(kMaxLineLength + 1, u'x')), kTextTooLong},
      {"value of a full line", u"FULL", text(std::u16string(kMaxLineLength, u'x')), kOk},
      {"two lines", u"BROKEN", text(u"a\nb"), kBadInputs},
      {"name too long", std::u16string(kMaxNameLength + 1, u'N'), text(u""), kBadInputs},
      {"blank in the name", u"A B", text(u""), kBadInputs},
      {"unknown value type", u"ODD", unknownType, kBadInputs},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kit_->ProParameterCreate(part_, c.name, c.value, created), c.create) << c.what;

  // A value must have its parameter's type; a missing parameter is not created.
  EXPECT_EQ(kit_->ProParameterValueSet(param(u"COST"), text(u"13")), kBadInputs);
  EXPECT_EQ(value(u"COST").real, 12.5);
  // Setting a parameter that does not exist does not create it.
  EXPECT_EQ(kit_->ProParameterValueSet(ProParameter{part_, u"ABSENT"}, text(u"x")), kNotFound);
  ProParameter p;
  EXPECT_EQ(kit_->ProParameterInit(part_, u"ABSENT", p), kNotFound);

  // designated starts as true, so the expectation of false shows the call wrote it.
  bool designated = true;
  ASSERT_EQ(kit_->ProParameterDesignationVerify(param(u"QTY"), designated), kOk);
  EXPECT_FALSE(designated);
  ASSERT_EQ(kit_->ProParameterDesignationAdd(param(u"QTY")), kOk);
  ASSERT_EQ(kit_->ProParameterDesignationVerify(param(u"QTY"), designated), kOk);
  EXPECT_TRUE(designated);
}

TEST_F(ParameterTest, ChangesSurviveSavingAndRetrievingAgain) {
  ProParameter created;
  // A value holding '=', '#' and a non-ASCII letter must come back unchanged after the save and
  // the retrieve.
  ASSERT_EQ(kit_->ProParameterCreate(part_, u"NOTE", text(u"\u00e4 = b # c"), created), kOk);
  ASSERT_EQ(kit_->ProParameterDesignationAdd(param(u"QTY")), kOk);
  ProParamvalue real;
  real.type = kParamReal;
  // 0.1 has no exact binary form, and it must still compare equal after the save and the retrieve.
  real.real = 0.1;
  ASSERT_EQ(kit_->ProParameterValueSet(param(u"COST"), real), kOk);
  ASSERT_EQ(kit_->ProMdlSave(part_.owner), kOk);
  // The erase drops the model from the session, so the retrieve below reads the saved file.
  ASSERT_EQ(kit_->ProMdlErase(part_.owner), kOk);

  part_ = itemOf(retrieve(u"part", kMdlPart));
  EXPECT_EQ(value(u"NOTE").text, u"\u00e4 = b # c");
  EXPECT_EQ(value(u"COST").real, 0.1);
  EXPECT_EQ(value(u"cost").text, u"");
  bool designated = false;
  ASSERT_EQ(kit_->ProParameterDesignationVerify(param(u"QTY"), designated), kOk);
  EXPECT_TRUE(designated);
  // The created NOTE comes after the six parameters from the file.
  EXPECT_THAT(visitNames(), ElementsAre("COST", "MATERIAL", "QTY", "CHECKED", "SP:DOC_NR", "cost", "NOTE"));
}

using ParameterVisitTest = KitTest;

// With kCount parameters the visit may use at most ceil(kCount / kVisitPageSize) requests, which
// the integer expression computes (for a page of 1000 items, 11).
TEST_F(ParameterVisitTest, ManyParametersTakeFewRoundTrips) {
  std::string body;
  constexpr int kCount = 10001;
  for (int i = 0; i < kCount; ++i)
    body += "param P" + std::to_string(i) + " integer = " + std::to_string(i) + "\n";
  writeModel("big.prt", "PRT", body);
  startInModels();
  ProModelitem item = itemOf(retrieve(u"big", kMdlPart));
  // The count is taken after the retrieve, so only the visit's own requests are measured.
  auto before = kit_->requestCount();
  int count = 0;
  bool inOrder = true;
  Status s = kit_->ProParameterVisit(item, nullptr, [&](const ProParameter& p) {
    // inOrder turns false at the first name out of sequence and stays false.
    inOrder = inOrder && p.name == u"P" + toUtf16(std::to_string(count));
    ++count;
    return kOk;
  });
  EXPECT_EQ(s, kOk);
  EXPECT_EQ(count, kCount);
  EXPECT_TRUE(inOrder);
  EXPECT_LE(kit_->requestCount() - before, (kCount + kVisitPageSize - 1) / kVisitPageSize);
}

}  // namespace
}  // namespace toolkit::testing
