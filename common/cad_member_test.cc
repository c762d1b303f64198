/*
 * Checks that new CadMember, CadAttribute and CadLink records start with their stated defaults.
 * Also checks that moving a CadMember carries its Generic, attributes and links along, and that
 * the registered names of the record and its generic still resolve after the record is destroyed.
 */
#include "common/cad_member.h"

#include <gtest/gtest.h>

#include <utility>

namespace common {
namespace {

TEST(CadMemberTest, NewRecordsHoldTheirDefaults) {
  const CadMember member;
  for (const std::string* text : {&member.Name, &member.FileName, &member.DocNr, &member.PartNr,
                                  &member.FamilyType, &member.Action, &member.CadSystem}) {
    EXPECT_TRUE(text->empty());
  }
  EXPECT_EQ(member.Generic, nullptr);
  EXPECT_EQ(member.NotRegenerable, 0);
  EXPECT_FALSE(member.ModelName.present());
  EXPECT_EQ(member.Type, kTypeUnsupported);
  EXPECT_TRUE(member.Attributes.empty());
  EXPECT_TRUE(member.Links.empty());
  EXPECT_EQ(member.IsRoot, 0);
  EXPECT_EQ(member.Handle, 0);

  const CadAttribute attribute;
  EXPECT_TRUE(attribute.Name.empty() && attribute.Value.empty() && attribute.AltNames.empty());
  EXPECT_EQ(attribute.RequestedType, 0);
  EXPECT_EQ(attribute.ValueType, 0);

  const CadLink link;
  EXPECT_TRUE(link.ChildFileName.empty() && link.ChildKey.empty() && link.KeyPrefix.empty() &&
              link.ChildCadSystem.empty());
  EXPECT_EQ(link.IsInstance, 0);
  EXPECT_EQ(link.IsSuppressed, 0);
  EXPECT_EQ(link.IsPlaced, 1);
  EXPECT_EQ(link.Quantity, 1);
  // kLinkTypeComponent is the text "component".
  EXPECT_EQ(link.LinkType, "component");
}

TEST(CadMemberTest, ModelNameOutlivesTheRecord) {
  ReferenceToken reference = 0;
  ReferenceToken genericReference = 0;
  {
    CadMember member;
    member.ModelName = RegisteredName::fromText(u"flange_inst");
    member.Generic = std::make_unique<CadMember>();
    member.Generic->ModelName = RegisteredName::fromText(u"flange");
    member.Generic->Type = kTypePart;
    // Aggregate order is Name, Value, RequestedType, ValueType, AltNames, so this attribute has
    // two alternative names.
    member.Attributes.push_back({"SP:DOC_NR", "FLANGE-PRT", 0, 0, {"DOC_NR", "NUMBER"}});
    member.Links.emplace_back();

    // The move hands over the Generic pointer and the vectors, which the asserts below read
    // through moved.
    CadMember moved = std::move(member);  // ownership travels with the record
    ASSERT_NE(moved.Generic, nullptr);
    EXPECT_EQ(moved.Generic->Type, kTypePart);
    EXPECT_EQ(moved.Attributes.at(0).AltNames.size(), 2u);
    reference = moved.ModelName.reference();
    genericReference = moved.Generic->ModelName.reference();
  }
  // Both records were destroyed at the end of the block, yet the registry still maps each token
  // back to its name.
  EXPECT_EQ(modelNameFor(reference), u"flange_inst");
  EXPECT_EQ(modelNameFor(genericReference), u"flange");
}

}  // namespace
}  // namespace common
