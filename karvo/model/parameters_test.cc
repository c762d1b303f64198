// Designating, creating and setting parameters, saving and erasing models.
#include <gmock/gmock.h>

#include "common/cad_vocabulary.h"
#include "common/text.h"
#include "karvo/model/model_services_fixture.h"

namespace karvo::testing {
namespace {

namespace fs = std::filesystem;
using common::toUtf16;
using ::testing::HasSubstr;

// A name of the kit's longest length, and one unit longer.
const std::string kLongestName(toolkit::kMaxNameLength, 'L');
// One unit past kMaxNameLength. The services reject it whole rather than cut it down to
// kLongestName, which the part holds, so the tests can tell a cut from a rejection.
const std::string kTooLongName = kLongestName + "X";

class ParametersTest : public ModelServicesTest {
 protected:
  void SetUp() override {
    ModelServicesTest::SetUp();
    // Each test starts from version 4 of part.prt, so a save writes part.prt.5. NOTE and Note
    // differ only in case. The kLongestName parameter is an integer, so its value shows nothing
    // was cut onto it.
    writeModel("part.prt.4", "PRT",
               "param COST real = 2.5\n"
               "param NOTE text = first\n"
               "param Note text = other\n"
               "param " + kLongestName + " integer = 1\n");
  }

  // Looks up a parameter of the part in session by exact name and fails the test when it is
  // absent. inSession is dereferenced directly, so the part must already be open.
  toolkit::ProParameter parameter(std::string_view name) {
    toolkit::ProMdl part = *inSession(u"part", toolkit::kMdlPart);
    toolkit::ProParameter found;
    EXPECT_EQ(kit_->ProParameterInit(itemOf(part), toUtf16(name), found), toolkit::kOk) << name;
    return found;
  }
  // Visits every parameter of the part and keeps, in visit order, the names the kit reports as
  // designated. The expected lists below are compared in that order.
  std::vector<std::string> designated() {
    toolkit::ProMdl part = *inSession(u"part", toolkit::kMdlPart);
    std::vector<std::string> names;
    kit_->ProParameterVisit(itemOf(part), nullptr, [&](const toolkit::ProParameter& p) {
      bool flag = false;
      EXPECT_EQ(kit_->ProParameterDesignationVerify(p, flag), toolkit::kOk);
      if (flag) names.push_back(common::toNarrow(p.name));
      return toolkit::kOk;
    });
    return names;
  }
  toolkit::ProParamvalue valueOf(std::string_view name) {
    toolkit::ProParamvalue value;
    EXPECT_EQ(kit_->ProParameterValueGet(parameter(name), value), toolkit::kOk) << name;
    return value;
  }
  // Unlike parameter(), an absent name is an answer here, not a test failure.
  bool exists(std::string_view name) {
    toolkit::ProMdl part = *inSession(u"part", toolkit::kMdlPart);
    toolkit::ProParameter found;
    return kit_->ProParameterInit(itemOf(part), toUtf16(name), found) == toolkit::kOk;
  }
};

TEST_F(ParametersTest, DesignatesByExactNameOrEvery) {
  startServices();
  const common::CadMember part = open("part.prt");
  struct Step {
    const char* name;
    std::vector<std::string> designatedAfter;
  };
  // The steps run in order on one model, so each expected list is the designation after that step.
  // Nothing is designated until NOTE, and "*" then adds the rest.
  const Step steps[] = {
      {"cost", {}},                         // names compare exactly
      {"ABSENT", {}},                       // nothing to designate is no failure
      {kTooLongName.c_str(), {}},           // never cut to a name that exists
      {"NOTE", {"NOTE"}},                   // only that one, not "Note"
      {"*", {"COST", "NOTE", "Note", kLongestName}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_TRUE(services_->DesignateModelParameters(part, step.name));
    EXPECT_EQ(designated(), step.designatedAfter);
  }
}

TEST_F(ParametersTest, CreateGivesAnEmptyTextParameter) {
  startServices();
  const common::CadMember part = open("part.prt");
  EXPECT_TRUE(services_->CreateModelParameter(part, "MATERIAL"));
  // valueOf reads back through the kit, so this checks what the session holds, not just what the
  // call returned.
  const toolkit::ProParamvalue created = valueOf("MATERIAL");
  EXPECT_EQ(created.type, toolkit::kParamText);
  EXPECT_EQ(created.text, u"");
  EXPECT_TRUE(services_->SetModelParameterValue(part, "MATERIAL", "steel"));  // the same text type
  EXPECT_EQ(valueOf("MATERIAL").text, u"steel");

  // Create does not overwrite an existing parameter: NOTE keeps its value from SetUp.
  EXPECT_FALSE(services_->CreateModelParameter(part, "NOTE")) << "exists already";
  EXPECT_EQ(valueOf("NOTE").text, u"first");
  EXPECT_FALSE(services_->CreateModelParameter(part, kTooLongName));
  EXPECT_FALSE(exists(kLongestName.substr(0, 30) + "Y")) << "nothing made of a cut name";
  EXPECT_TRUE(services_->CreateModelParameter(part, kLongestName.substr(0, 30) + "Y"));
  // The services check only the upper length bound, so the empty name reaches the kit, which
  // refuses it.
  EXPECT_FALSE(services_->CreateModelParameter(part, ""));
}

TEST_F(ParametersTest, SetsExistingParametersOnly) {
  startServices();
  const common::CadMember part = open("part.prt");
  // Exactly kMaxLineLength units, the most SetModelParameterValue accepts.
  const std::string longest(toolkit::kMaxLineLength, 'v');
  // Multi-byte text is counted in the kit's units, not in bytes.
  std::string accented;
  // Each character is two UTF-8 bytes but one UTF-16 unit. The string is twice kMaxLineLength in
  // bytes, yet it passes, because the length is checked after toUtf16.
  for (std::size_t i = 0; i < toolkit::kMaxLineLength; ++i) accented += "\xc3\xa9";  // é

  struct Case {
    const char* what;
    std::string name;
    std::string value;
    bool result;
    std::u16string noteAfter;
  };
  // The cases run in order on the same NOTE, so each failing case expects the value the last
  // success left. That is the accented text, until the empty value replaces it.
  const Case cases[] = {
      {"an existing text", "NOTE", "second", true, u"second"},
      {"the longest value", "NOTE", longest, true, toUtf16(longest)},
      {"the longest value in two-byte characters", "NOTE", accented, true, toUtf16(accented)},
      {"a value too long is not cut", "NOTE", longest + "w", false, toUtf16(accented)},
      {"a missing parameter", "ABSENT", "x", false, toUtf16(accented)},
      {"a name too long is not cut", kTooLongName, "2", false, toUtf16(accented)},
      {"names compare exactly", "note", "x", false, toUtf16(accented)},
      {"a real takes no text here", "COST", "3.5", false, toUtf16(accented)},
      {"an empty value", "NOTE", "", true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(services_->SetModelParameterValue(part, c.name, c.value), c.result);
    EXPECT_EQ(valueOf("NOTE").text, c.noteAfter);
  }
  EXPECT_FALSE(exists("ABSENT")) << "not created by setting it";
  EXPECT_EQ(valueOf(kLongestName).integer, 1);
  // The failed sets left COST and the longest-named integer as SetUp wrote them.
  EXPECT_EQ(valueOf("COST").real, 2.5);
}

TEST_F(ParametersTest, OperationsFailWithoutAModel) {
  startServices();
  struct Case {
    const char* what;
    common::CadMember member;
  };
  // Three members that name no usable model: an empty name, which most operations reject before
  // asking the kit; an unknown name; and PART asked for as an assembly.
  Case cases[] = {{"no model name", memberNamed(u"", common::kTypePart)},
                  {"no such model", memberNamed(u"ABSENT", common::kTypePart)},
                  {"another kind", memberNamed(u"PART", common::kTypeAssembly)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(services_->DesignateModelParameters(c.member, "*"));
    EXPECT_FALSE(services_->CreateModelParameter(c.member, "NEW"));
    EXPECT_FALSE(services_->SetModelParameterValue(c.member, "NOTE", "x"));
    EXPECT_FALSE(services_->SaveModel(c.member));
    EXPECT_FALSE(services_->EraseModel(c.member));
  }
  // No call saved anything: version 4 gets no successor.
  EXPECT_FALSE(fs::exists(models() / "part.prt.5"));
}

TEST_F(ParametersTest, SaveWritesTheNextVersion) {
  startServices();
  const common::CadMember part = open("part.prt");
  ASSERT_TRUE(services_->SetModelParameterValue(part, "NOTE", "saved"));
  ASSERT_TRUE(services_->SaveModel(part));
  EXPECT_THAT(readFile(models() / "part.prt.5"), HasSubstr("param NOTE text = saved"));
  // The unnumbered copy follows the next time a member is built.
  EXPECT_THAT(readFile(models() / "part.prt"), HasSubstr("param NOTE text = first"));
  // Opening runs MemberFromModelData again, which copies the newest version, part.prt.5, onto
  // part.prt.
  open("part.prt");
  EXPECT_THAT(readFile(models() / "part.prt"), HasSubstr("param NOTE text = saved"));
}

TEST_F(ParametersTest, EraseRemovesTheModelFromTheSession) {
  startServices();
  common::CadMember part = open("part.prt");
  // EraseModel only looks the model up in session with ProMdlInit and never retrieves it, so the
  // second call fails once it is gone.
  EXPECT_TRUE(services_->EraseModel(part));
  EXPECT_FALSE(inSession(u"part", toolkit::kMdlPart));
  EXPECT_FALSE(services_->EraseModel(part)) << "not in session any more";
  // Attributes then come from the member alone.
  services_->GetModelAttributes(part, {}, false);
  ASSERT_EQ(part.Attributes.size(), 1u);
  EXPECT_EQ(part.Attributes[0].Value, "") << "no model, no view";
}

TEST_F(ParametersTest, EraseInstanceClearsTheHandle) {
  // RetrieveInstance reaches BOLT_SHORT through its generic BOLT, whose file lists the instance.
  writeModel("bolt.prt", "PRT", "instance BOLT_SHORT\n");
  startServices();
  common::CadMember instance = memberNamed(u"BOLT_SHORT", common::kTypePart);
  instance.FamilyType = common::kFamilyTypeInstance;
  instance.Generic = std::make_unique<common::CadMember>(memberNamed(u"BOLT", common::kTypePart));
  ASSERT_TRUE(services_->RetrieveInstance(instance));
  ASSERT_NE(instance.Handle, 0);
  // EraseInstance zeroes Handle before it erases, so the member no longer names the erased model.
  services_->EraseInstance(instance);
  EXPECT_EQ(instance.Handle, 0);
  EXPECT_FALSE(inSession(u"BOLT_SHORT", toolkit::kMdlPart));
  services_->EraseInstance(instance);  // a handle of 0 is passed on and stays 0
  EXPECT_EQ(instance.Handle, 0);
}

}  // namespace
}  // namespace karvo::testing
