// Settings files read through the platform's layer, on either platform: the rules of
// the format, files that cannot be read, and files too large for one line or a buffer.
#include "platform/profile/profile_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/profile_rule_cases.h"
#include "platform/profile/tests/profile_file_fixture.h"

namespace ktprofile {
namespace {

using common::kBatchLookupBufferSize;
using common::kPathBufferSize;

// Lines that the platform's own settings function reads its own way. Under Wine a line
// without '=' is a key with an empty value, and a section name without its ']' names no
// section; what Windows itself does with them was not checked. The project's reader
// follows the rules as described.
bool readThePlatformsOwnWay(std::string_view name) {
#ifdef _WIN32
  for (std::string_view own : {"line without equals ignored", "unterminated section name",
                                "unterminated section name, crlf"})
    if (name == own) return true;
#endif
  return false;
}

TEST_F(ProfileFileTest, FollowsProfileRules) {
  for (const common::testing::ProfileCase& c : common::testing::profileRuleCases()) {
    if (readThePlatformsOwnWay(c.name)) continue;
    const std::string path = writeFile("settings.ini", c.content);
    EXPECT_EQ(readProfileString(c.section, c.key, c.defaultValue, path, c.bufferSize), c.expected) << c.name;
  }
}

TEST_F(ProfileFileTest, UnreadableFileGivesDefault) {
  EXPECT_EQ(readProfileString("S", "k", "dflt", (dir_ / "missing.ini").string(), kPathBufferSize), "dflt");
  EXPECT_EQ(readProfileString("S", "k", "dflt", dir_.string(), kPathBufferSize), "dflt");
  EXPECT_EQ(readProfileString("S", "k", "dflt", "", kPathBufferSize), "dflt");
}

TEST_F(ProfileFileTest, ReadsHugeLinesAndFilesWithoutNewlines) {
  const std::string longValue(100000, 'x');
  const std::string longComment = ";" + std::string(100000, 'c');
  const std::string path = writeFile(
      "big.ini", longComment + "\n[S]\n" + std::string(100000, '=') + "\nk=" + longValue + "\nj=after\n");
  EXPECT_EQ(readProfileString("S", "k", "", path, kBatchLookupBufferSize), longValue.substr(0, 8191));
  EXPECT_EQ(readProfileString("S", "j", "", path, kBatchLookupBufferSize), "after");

  // Whatever follows a section name on its line is ignored, however long;
  // so a file of one line without a line end holds no value at all.
  const std::string oneLine = writeFile("long_section.ini", "[S]" + std::string(100000, 'k') + "\nk=v");
  EXPECT_EQ(readProfileString("S", "k", "dflt", oneLine, kPathBufferSize), "v");
  const std::string noNewline = writeFile("no_newline.ini", "[S]k=" + std::string(100000, 'v'));
  EXPECT_EQ(readProfileString("S", "k", "dflt", noNewline, kPathBufferSize), "dflt");
}

}  // namespace
}  // namespace ktprofile
