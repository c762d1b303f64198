#include "common/reference_registry.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace common {
namespace {

std::u16string numbered(int i) {
  const std::string digits = "model_" + std::to_string(i);
  return std::u16string(digits.begin(), digits.end());
}

TEST(ReferenceRegistryTest, SameNameSameTokenForTheLifeOfTheProcess) {
  std::u16string name = u"bracket";
  const ReferenceToken token = referenceFor(name);
  const ReferenceToken other = referenceFor(u"BRACKET");  // names are case-sensitive
  name = u"overwritten";  // the registry keeps its own copy

  EXPECT_NE(token, 0);
  EXPECT_NE(other, 0);
  EXPECT_NE(token, other);
  EXPECT_EQ(referenceFor(u"bracket"), token);
  EXPECT_EQ(modelNameFor(token), u"bracket");
  EXPECT_EQ(modelNameFor(other), u"BRACKET");

  // Many more names later, every name has its own token and the early
  // tokens still name the same text, at the same place.
  const std::u16string_view before = modelNameFor(token);
  std::set<ReferenceToken> issued;
  for (int i = 0; i < 10000; ++i) issued.insert(referenceFor(numbered(i)));
  EXPECT_EQ(issued.size(), 10000u);
  EXPECT_EQ(issued.count(0), 0u);
  EXPECT_EQ(referenceFor(numbered(1234)), referenceFor(numbered(1234)));
  EXPECT_EQ(modelNameFor(referenceFor(numbered(1234))), numbered(1234));
  EXPECT_EQ(modelNameFor(token).data(), before.data());
  EXPECT_EQ(referenceFor(u"bracket"), token);
}

TEST(ReferenceRegistryTest, NoNameAndUnknownTokens) {
  EXPECT_EQ(referenceFor(u""), 0);
  EXPECT_TRUE(modelNameFor(0).empty());
  EXPECT_TRUE(modelNameFor(-5).empty());
  EXPECT_TRUE(modelNameFor(std::numeric_limits<ReferenceToken>::max()).empty());
  EXPECT_TRUE(modelNameFor(std::numeric_limits<ReferenceToken>::min()).empty());
}

TEST(ReferenceRegistryTest, RegisteredNameKeepsForeignTokens) {
  EXPECT_FALSE(RegisteredName().present());
  EXPECT_EQ(RegisteredName().reference(), 0);
  EXPECT_FALSE(RegisteredName::fromText(u"").present());

  const RegisteredName name = RegisteredName::fromText(u"wheel");
  EXPECT_TRUE(name.present());
  EXPECT_EQ(name.text(), u"wheel");
  EXPECT_EQ(RegisteredName::fromReference(name.reference()), name);

  // A token issued by another process travels through unchanged.
  const ReferenceToken foreign = std::numeric_limits<ReferenceToken>::max() - 3;
  const RegisteredName passed = RegisteredName::fromReference(foreign);
  EXPECT_TRUE(passed.present());
  EXPECT_EQ(passed.reference(), foreign);
  EXPECT_TRUE(passed.text().empty());
}

}  // namespace
}  // namespace common
