#include "common/reference_registry.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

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

  EXPECT_GT(token, 0);
  EXPECT_GT(other, 0);
  EXPECT_NE(token, other);
  EXPECT_EQ(referenceFor(u"bracket"), token);
  EXPECT_EQ(modelNameFor(token), u"bracket");
  EXPECT_EQ(modelNameFor(other), u"BRACKET");

  // Many more names later, every name has its own positive token and the early
  // tokens still name the same text, at the same place.
  const std::u16string_view before = modelNameFor(token);
  std::set<ReferenceToken> issued;
  for (int i = 0; i < 10000; ++i) issued.insert(referenceFor(numbered(i)));
  EXPECT_EQ(issued.size(), 10000u);
  EXPECT_GT(*issued.begin(), 0);
  EXPECT_EQ(referenceFor(numbered(1234)), referenceFor(numbered(1234)));
  EXPECT_EQ(modelNameFor(referenceFor(numbered(1234))), numbered(1234));
  EXPECT_EQ(modelNameFor(token).data(), before.data());
  EXPECT_EQ(referenceFor(u"bracket"), token);
}

TEST(ReferenceRegistryTest, ProcessTokensStartAtTheProcessBase) {
  const ReferenceToken base = processReferenceBase();
  EXPECT_GE(base, 1);
  EXPECT_EQ(processReferenceBase(), base) << "one base for the life of the process";
  referenceFor(u"gear");
  // The process's first name, whichever test registered it, has the base as its
  // token; the token before it names nothing, as the sequence never wraps that far.
  EXPECT_FALSE(modelNameFor(base).empty());
  EXPECT_TRUE(modelNameFor(base == 1 ? kMaxReferenceToken : base - 1).empty());
}

TEST(ReferenceRegistryTest, TablesIssueFromTheirFirstTokenAndWrapPastZero) {
  const struct {
    ReferenceToken first;
    std::vector<ReferenceToken> expected;
  } cases[] = {
      {1, {1, 2, 3, 4}},
      {1000, {1000, 1001, 1002, 1003}},
      {kMaxReferenceToken - 1, {kMaxReferenceToken - 1, kMaxReferenceToken, 1, 2}},
      {kMaxReferenceToken, {kMaxReferenceToken, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ReferenceTable table(c.first);
    std::vector<ReferenceToken> tokens;
    for (const char16_t* name : {u"plate", u"flange", u"washer", u"bracket"})
      tokens.push_back(table.referenceFor(name));
    EXPECT_EQ(tokens, c.expected);
    EXPECT_EQ(table.modelNameFor(c.expected[0]), u"plate");
    EXPECT_EQ(table.modelNameFor(c.expected[3]), u"bracket");
    EXPECT_EQ(table.referenceFor(u"washer"), c.expected[2]);
  }
}

TEST(ReferenceRegistryTest, TokensATableDidNotIssueNameNothing) {
  // Two tables, as two processes: the first issued 1 to 3, the second starts elsewhere.
  ReferenceTable earlier(1);
  for (const char16_t* name : {u"plate", u"flange", u"flange_short"}) earlier.referenceFor(name);
  ReferenceTable later(kMaxReferenceToken - 1);
  EXPECT_EQ(later.referenceFor(u"washer"), kMaxReferenceToken - 1);
  EXPECT_EQ(later.referenceFor(u"bracket"), kMaxReferenceToken);
  for (ReferenceToken kept : {1, 2, 3}) {
    EXPECT_FALSE(earlier.modelNameFor(kept).empty()) << kept;
    EXPECT_TRUE(later.modelNameFor(kept).empty()) << kept;
  }
  for (ReferenceToken token : {0, -1, std::numeric_limits<ReferenceToken>::min(), kMaxReferenceToken - 2, 4}) {
    EXPECT_TRUE(later.modelNameFor(token).empty()) << token;
    EXPECT_TRUE(earlier.modelNameFor(token).empty()) << token;
  }
  EXPECT_EQ(later.referenceFor(u""), 0);
}

TEST(ReferenceRegistryTest, RegisteredNameKeepsForeignTokens) {
  EXPECT_FALSE(RegisteredName().present());
  EXPECT_FALSE(RegisteredName().foreign());
  EXPECT_EQ(RegisteredName().reference(), 0);
  EXPECT_FALSE(RegisteredName::fromText(u"").present());

  const RegisteredName name = RegisteredName::fromText(u"wheel");
  EXPECT_TRUE(name.present());
  EXPECT_FALSE(name.foreign());
  EXPECT_EQ(name.text(), u"wheel");
  EXPECT_EQ(RegisteredName::fromReference(name.reference()), name);

  // A token issued by another process travels through unchanged, and is known
  // as one that names nothing here: the token before this process's first one.
  const ReferenceToken base = processReferenceBase();
  const ReferenceToken foreign = base == 1 ? kMaxReferenceToken : base - 1;
  const RegisteredName passed = RegisteredName::fromReference(foreign);
  EXPECT_TRUE(passed.present());
  EXPECT_TRUE(passed.foreign());
  EXPECT_EQ(passed.reference(), foreign);
  EXPECT_TRUE(passed.text().empty());
}

}  // namespace
}  // namespace common
