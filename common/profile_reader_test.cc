// The profile-string rules of the settings reader over a file's text, and the number
// conversions of the settings.
#include "common/profile_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/profile_rule_cases.h"

namespace common {
namespace {

using namespace std::string_literals;

TEST(ProfileReaderTest, FollowsProfileRules) {
  for (const testing::ProfileCase& c : testing::profileRuleCases())
    EXPECT_EQ(lookupProfileString(c.content, c.section, c.key, c.defaultValue, c.bufferSize), c.expected) << c.name;
}

TEST(ParseLongTest, BehavesLikeAtol) {
  const struct {
    const char* text;
    long expected;
  } cases[] = {
      {"90", 90},
      {"  \t\n90", 90},
      {"45s", 45},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-12", -12},
      {"+7", 7},
      {"- 7", 0},
      {"+-7", 0},
      {"0012", 12},
      {"12 34", 12},
      // Clamped to the 32-bit range.
      {"2147483647", 2147483647L},
      {"2147483648", 2147483647L},
      {"-2147483648", -2147483648L},
      {"-2147483649", -2147483648L},
      {"4294967296", 2147483647L},
      {"000000000000002147483647", 2147483647L},
      {"99999999999999999999999", 2147483647L},
      {"-99999999999999999999999", -2147483648L},
      {"21474836470 trailing", 2147483647L},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLong(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(parseLong(std::to_string(LONG_MAX)), 2147483647L);
  EXPECT_EQ(parseLong(std::to_string(LONG_MIN)), -2147483648L);
  EXPECT_EQ(parseLong("4\0" "5"s), 4);
}

TEST(ParseLongTest, WithinAKeptLengthOnlyANumberThatEndsInsideIt) {
  const std::string zeros(8, '0');
  const struct {
    std::string text;
    std::optional<long> expected;
  } cases[] = {
      {zeros + "5", std::nullopt},  // a reader keeping 8 characters would read 0
      {"0000005", 5},
      {"00000005", 5},  // exactly fills what is kept
      {"-0000005", -5},
      {"-00000005", std::nullopt},
      {"5" + std::string(20, 'x'), 5},  // what follows the number does not matter
      {"45 seconds and more", 45},
      {"         9", std::nullopt},  // white space before the number counts
      {"\t\t9", 9},
      {"999999999999", std::nullopt},  // clamped or not, its digits run past the kept part
      {"abc", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLongWithin(c.text, 8), c.expected) << '"' << c.text << '"';
  // With the time limits' buffer: the value as read with one character more.
  const std::string kept = std::string(kTimeoutBufferSize - 2, '0') + "7";
  EXPECT_EQ(parseLongWithin(kept, kTimeoutBufferSize - 1), 7);
  EXPECT_EQ(parseLongWithin("0" + kept, kTimeoutBufferSize - 1), std::nullopt);
}

}  // namespace
}  // namespace common
