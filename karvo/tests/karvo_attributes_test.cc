// karvo across real processes: the attributes a client receives for models of each kind,
// for a family-table instance, for a member of a type without keys, and twice over.
#include <gtest/gtest.h>

#include "karvo/tests/karvo_server_fixture.h"

namespace karvo::testing {
namespace {

using automation::Bstr;

// A view whose first row is scaled by 2, so that only a normalised matrix gives the
// angles 45, 30 and 45 degrees.
constexpr const char* kScaledView =
    "view 1.2247448713915890 1.2247448713915890 -1 0  0 0 2 0  0 0 2 0  0 0 0 1\n";

TEST_F(KarvoServerTest, KeysViewAndParametersOfEachKindOfModel) {
  // In each case the expected list begins with the four key attributes and the view vector, then
  // gives the model's parameters in file order. Each attribute carries a type number; here real is
  // 3, yesno 1 and text 0.
  const struct {
    std::string file, type, body;
    std::vector<Attribute> expected;
  } cases[] = {
      {"plate.asm",
       "ASM",
       std::string(kScaledView) + "param WEIGHT real = 2.5\n",
       {{u"SP:PART_NR", u"PLATE-ASM", 0},
        {u"SP:DOC_NR", u"PLATE-ASM", 0},
        {u"SP:PART_NAME", u"PLATE", 0},
        {u"SP:DOC_NAME", u"plate.asm", 0},
        {u"*VIEW_VECTOR", u"4.5000000000000e+01,3.0000000000000e+01,4.5000000000000e+01", 0},
        {u"WEIGHT", u"2.500000", 3}}},
      {"front.drw",
       "DRW",
       std::string(kScaledView) + "param TITLE text = Front view\n",
       {{u"SP:PART_NR", u"FRONT-DRW", 0},
        {u"SP:DOC_NR", u"FRONT-DRW", 0},
        {u"SP:PART_NAME", u"FRONT", 0},
        {u"SP:DOC_NAME", u"front.drw", 0},
        {u"*VIEW_VECTOR", u"", 0},
        {u"TITLE", u"Front view", 0}}},
      {"cover.prt",
       "PRT",
       std::string(kScaledView) + "param SP:DOC_NR text = D-4711\nparam PAINTED yesno = no\n",
       {{u"SP:PART_NR", u"COVER-PRT", 0},
        {u"SP:DOC_NR", u"D-4711", 0},
        {u"SP:PART_NAME", u"COVER", 0},
        {u"SP:DOC_NAME", u"cover.prt", 0},
        {u"*VIEW_VECTOR", u"4.5000000000000e+01,3.0000000000000e+01,4.5000000000000e+01", 0},
        {u"SP:DOC_NR", u"D-4711", 0},
        {u"PAINTED", u"0", 1}}},
  };
  // All models are written before the server starts, so the session can find them. Each case then
  // opens its own file before it asks for attributes.
  for (const auto& c : cases) model(c.file, c.type, c.body);
  ASSERT_NO_FATAL_FAILURE(start());
  for (const auto& c : cases) {
    auto member = open(c.file);
    auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
    // GetAttributes takes the model's path rather than the member, and fills the list it is
    // handed.
    ASSERT_EQ(adapter_->GetAttributes(Bstr(modelPath(c.file)).get(), attributes.get()), S_OK) << c.file;
    // For the drawing the view vector is empty even with the same view. In the part, an SP:DOC_NR
    // parameter replaces the derived key and also appears again among the parameters.
    EXPECT_EQ(attributesOf(attributes.get()), c.expected) << c.file;
  }
}

// Every key of the instance is its own name with the model type appended, and the parameters that
// follow are the generic's.
TEST_F(KarvoServerTest, InstanceMemberGetsItsDocNrAsEveryKeyThenItsParameters) {
  model("bracket.prt", "PRT", "param HOLES integer = 4\ninstance BRACKET_SHORT\n");
  ASSERT_NO_FATAL_FAILURE(start());
  open("bracket.prt");
  auto children = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
  ASSERT_EQ(adapter_->GetChildren(Bstr(modelPath("bracket.prt")).get(), children.get()), S_OK);
  auto instance = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  // Index 0 is the only instance the body declares.
  ASSERT_EQ(children->GetAt(0, instance.get()), S_OK);
  ASSERT_EQ(textOf(&ICoCADMember::GetFamilyType, instance.get()), u"instance");

  // OpenMember makes the instance current, and the GetAttributes call below depends on that.
  ASSERT_EQ(adapter_->OpenMember(instance.get()), S_OK);
  auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  // The path names the generic's file; an instance is read through its own handle.
  ASSERT_EQ(adapter_->GetAttributes(Bstr(modelPath("bracket.prt")).get(), attributes.get()), S_OK);
  // The key order here differs from a plain model: SP:PART_NAME comes before SP:DOC_NR, and no
  // view vector is listed.
  EXPECT_EQ(attributesOf(attributes.get()), (std::vector<Attribute>{{u"SP:PART_NR", u"BRACKET_SHORT-PRT", 0},
                                                                    {u"SP:PART_NAME", u"BRACKET_SHORT-PRT", 0},
                                                                    {u"SP:DOC_NR", u"BRACKET_SHORT-PRT", 0},
                                                                    {u"SP:DOC_NAME", u"BRACKET_SHORT-PRT", 0},
                                                                    {u"HOLES", u"4", 2}}));
  // The last six recorded operations show that open, required attributes and attributes were each
  // entered and left once, in that order.
  const std::vector<std::string> operations = operationsIn(record());
  EXPECT_EQ(std::vector<std::string>(operations.end() - 6, operations.end()),
            (std::vector<std::string>{"+PROEOpenMember", "-PROEOpenMember", "+PROEGetRequiredAttributes",
                                      "-PROEGetRequiredAttributes", "+PROEGetAttributes", "-PROEGetAttributes"}));
}

TEST_F(KarvoServerTest, MemberOfTypeEightGetsOnlyTheParametersOfThePath) {
  model("bracket.prt", "PRT", "param HOLES integer = 4\nparam MATERIAL text = steel\n");
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = open("bracket.prt");
  // Setting type 8 before OpenMember is what leaves out the keys and the view vector, so only the
  // two parameters are returned.
  ASSERT_EQ(member->SetType(8), S_OK);
  ASSERT_EQ(adapter_->OpenMember(member.get()), S_OK);
  auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  ASSERT_EQ(adapter_->GetAttributes(Bstr(modelPath("bracket.prt")).get(), attributes.get()), S_OK);
  EXPECT_EQ(attributesOf(attributes.get()),
            (std::vector<Attribute>{{u"HOLES", u"4", 2}, {u"MATERIAL", u"steel", 0}}));
}

TEST_F(KarvoServerTest, SecondGetAttributesDeliversTheFirstSetAgainThenTheNewOne) {
  model("bolt.prt", "PRT", "param LENGTH real = 40\n");
  ASSERT_NO_FATAL_FAILURE(start());
  open("bolt.prt");
  const Bstr path(modelPath("bolt.prt"));
  auto first = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  ASSERT_EQ(adapter_->GetAttributes(path.get(), first.get()), S_OK);
  const std::vector<Attribute> once = attributesOf(first.get());
  // Six entries means four keys, the view vector and LENGTH.
  ASSERT_EQ(once.size(), 6u);
  // A real value is written with six decimals, so 40 gives "40.000000" with type 3.
  EXPECT_EQ(once.back(), (Attribute{u"LENGTH", u"40.000000", 3}));

  auto second = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  ASSERT_EQ(adapter_->GetAttributes(path.get(), second.get()), S_OK);
  // The second list holds twelve entries: the first call's six, delivered again, followed by the
  // same six.
  std::vector<Attribute> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(attributesOf(second.get()), twice);
}

}  // namespace
}  // namespace karvo::testing
