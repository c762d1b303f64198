// Which entries of a directory are version files, and which version is the newest.
#include "peers/xtop/version_files.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/toolkit/tests/kit_fixture.h"

namespace xtop {
namespace {

namespace fs = std::filesystem;
using toolkit::testing::TempDir;

// Each case lists directory entries, all created empty in a fresh TempDir, since only their names
// count.
TEST(VersionFilesTest, HighestVersionOfAName) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int highest;
  };
  // "bolt.prt.12" beats "bolt.prt.9" because 12 > 9, though "9" sorts after "12" as text;
  // 2147483648 is one past the largest int, so it is skipped.
  const Case cases[] = {
      {"no file", {}, 0},
      {"only the unnumbered file", {"bolt.prt"}, 0},
      {"numbers, not texts, are compared", {"bolt.prt.3", "bolt.prt.12", "bolt.prt.9", "bolt.prt"}, 12},
      {"only decimal numbers from 1, without sign or leading zero",
       {"bolt.prt.4", "bolt.prt.", "bolt.prt.0", "bolt.prt.05", "bolt.prt.x", "bolt.prt.7a", "bolt.prt.-9",
        "bolt.prt.+9", "bolt.prt. 9", "bolt.prt.0x10"},
       4},
      {"only numbers that fit an int", {"bolt.prt.2", "bolt.prt.2147483648", "bolt.prt.99999999999"}, 2},
      {"the largest int", {"bolt.prt.2147483647", "bolt.prt.5"}, std::numeric_limits<int>::max()},
      {"only this exact name",
       {"bolt.prt.2", "BOLT.PRT.30", "Bolt.prt.31", "bolt.prtx.32", "xbolt.prt.33", "bolt.asm.34", "bolt.35"},
       2},
      {"a suffix after the number is another file (a save under way, a backup)",
       {"bolt.prt.2", "bolt.prt.40.writing", "bolt.prt.41.bak", "bolt.prt.42.43"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const std::string& file : c.files) dir.write(file, "");
    EXPECT_EQ(highestVersion(dir.path(), "bolt.prt"), c.highest);
  }
}

TEST(VersionFilesTest, EveryKindOfEntryTakesItsNumber) {
  // A save must never pick a name that something already holds.
  TempDir dir;
  dir.write("bolt.prt.2", "");
  // A directory named like a version file counts too, giving 6 over the file's 2.
  fs::create_directory(dir.path() / "bolt.prt.6");
  EXPECT_EQ(highestVersion(dir.path(), "bolt.prt"), 6);
  // Listing the empty directory bolt.prt.6 finds no entries, so the result is 0.
  EXPECT_EQ(highestVersion(dir.path() / "bolt.prt.6", "bolt.prt"), 0) << "an empty directory";
}

TEST(VersionFilesTest, NoDirectoryHasNoVersions) {
  TempDir dir;
  dir.write("bolt.prt.3", "");
  // An absent path, a regular file and an empty path are all read as 0, not reported as errors.
  EXPECT_EQ(highestVersion(dir.path() / "absent", "bolt.prt"), 0);
  EXPECT_EQ(highestVersion(dir.path() / "bolt.prt.3", "bolt.prt"), 0) << "a file, not a directory";
  EXPECT_EQ(highestVersion("", "bolt.prt"), 0);
}

}  // namespace
}  // namespace xtop
