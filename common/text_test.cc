/*
 * Tests the UTF-8/UTF-16 conversions with tables of named cases, and streams each name into its
 * failure message. Round trips cover every encoding length at its boundaries. Replacement is
 * checked in both directions: one '?' per bad byte or unpaired surrogate. The well-formedness
 * checks are checked against lossless round trips.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

// One text in both forms. Each case is checked in both directions, so it must be well formed and
// lossless.
struct RoundTrip {
  const char* name;
  std::string narrow;
  std::u16string wide;
};

// The limits cases hold the smallest and largest code point of each length. U+D7FF and U+E000 sit
// just outside the surrogate range that decodeSequence rejects. The embedded NUL case uses
// explicit lengths because a literal would end at the NUL.
TEST(TextTest, ConvertsEveryEncodingLengthBothWays) {
  const RoundTrip cases[] = {
      {"empty", "", u""},
      {"ascii", "model.prt", u"model.prt"},
      {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"two bytes", "\xC3\xA4\xC3\x9F", u"\u00E4\u00DF"},
      {"two bytes limits", "\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"three bytes limits", "\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF"},
      {"around surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"four bytes limits", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},
      {"mixed", "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z", u"a\u00E4\u20AC\U0001F600z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUtf16(c.narrow), c.wide) << c.name;
    EXPECT_EQ(toNarrow(c.wide), c.narrow) << c.name;
  }
}

TEST(TextTest, UnpairedSurrogatesBecomeQuestionMarks) {
  const struct {
    const char* name;
    std::u16string wide;
    std::string narrow;
  } cases[] = {
      {"lone high at start", u"\xD83D" u"ab", "?ab"},
      {"lone low at start", u"\xDE00" u"ab", "?ab"},
      {"lone high in middle", u"a\xD83D" u"b", "a?b"},
      {"lone low in middle", u"a\xDE00" u"b", "a?b"},
      {"lone high at end", u"ab\xD83D", "ab?"},
      {"lone low at end", u"ab\xDE00", "ab?"},
      {"reversed pair", u"\xDE00\xD83D", "??"},
      {"two highs then low", u"\xD83D\xD83D\xDE00", "?\xF0\x9F\x98\x80"},
      {"high before nul", std::u16string(u"\xD83D\0", 2), std::string("?\0", 2)},
  };
  // In "two highs then low", the first high is followed by a high, so it becomes '?'. The second
  // pairs with the low and gives U+1F600.
  for (const auto& c : cases) EXPECT_EQ(toNarrow(c.wide), c.narrow) << c.name;
}

// Each bad byte is replaced on its own. In "\xE2\x82z", the decode from \xE2 fails at 'z', and
// then \x82 is a stray continuation. In the last case, the first \xC3 fails, and \xC3\xA4 still
// decodes to ä.
TEST(TextTest, InvalidUtf8BecomesOneQuestionMarkPerBadByte) {
  const struct {
    const char* name;
    std::string narrow;
    std::u16string wide;
  } cases[] = {
      {"stray continuation", "a\x80z", u"a?z"},
      {"two stray continuations", "\x80\xBF", u"??"},
      {"invalid lead bytes", "\xF8\xFF\xFE", u"???"},
      {"truncated two-byte at end", "a\xC3", u"a?"},
      {"truncated three-byte before ascii", "\xE2\x82z", u"??z"},
      {"truncated four-byte at end", "\xF0\x9F\x98", u"???"},
      {"overlong slash", "\xC0\xAF", u"??"},
      {"overlong three-byte", "\xE0\x80\xAF", u"???"},
      {"overlong four-byte", "\xF0\x80\x80\xAF", u"????"},
      {"encoded surrogate", "\xED\xA0\x80", u"???"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"????"},
      {"good sequence after bad lead", "\xC3\xC3\xA4", u"?\u00E4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUtf16(c.narrow), c.wide) << c.name;
    EXPECT_FALSE(isWellFormedUtf8(c.narrow)) << c.name;
  }
}

TEST(TextTest, WellFormedTextIsTextThatCrossesUnchanged) {
  for (const std::string& narrow : std::initializer_list<std::string>{"", "bolt.prt", "caf\xC3\xA9", "\xF0\x9F\x98\x80 x", std::string("a\0b", 3)}) {
    EXPECT_TRUE(isWellFormedUtf8(narrow)) << narrow;
    EXPECT_TRUE(isWellFormedUtf16(toUtf16(narrow))) << narrow;
    EXPECT_EQ(toNarrow(toUtf16(narrow)), narrow);
  }
  for (const std::u16string_view wide : {u"\xD800", u"a\xDC00", u"\xD800\xD800\xDC00", u"x\xDBFF"})
    EXPECT_FALSE(isWellFormedUtf16(wide));
  // The ten bytes hold six characters: "caf" is 3, é is 1, the blank is 1, and the four-byte emoji
  // is 1.
  EXPECT_EQ(characterCount("caf\xC3\xA9 \xF0\x9F\x98\x80"), 6u);
}

}  // namespace
}  // namespace common
