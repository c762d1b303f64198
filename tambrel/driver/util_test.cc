/*
 * Checks the shared text, file-name and settings helpers against tables of inputs and expected
 * results. Each table row is run through the same calls, and the row's input is streamed into the
 * failure message so that a failing case names itself. The settings test writes its own file in
 * the temporary directory and removes it at the end.
 */
#include "tambrel/driver/util.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "common/testing/native_path.h"

namespace tambrel {
namespace {

using common::testing::nativePath;

// Each row pairs a line with the pieces expected after splitting; empty pieces vanish, and only
// spaces, not tabs, are trimmed.
TEST(UtilTest, SplitsCommaSeparatedLines) {
  const struct {
    const char* line;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b,", {"a", "b"}},
      {"", {}},
      {" a , b c ,  ", {"a", "b c"}},
      {"\ta\t,b", {"\ta\t", "b"}},  // only blanks are trimmed
      {",,,", {}},
      {"one", {"one"}},
  };
  for (const auto& c : cases) {
    // The list starts non-empty, so a leftover "left over" entry would show that the function
    // appended without clearing first.
    std::vector<std::string> list{"left over"};
    Util::getVectorFromCSVLine(c.line, list);
    EXPECT_EQ(list, c.pieces) << '"' << c.line << '"';
  }
}

TEST(UtilTest, TrimsSpacesOnlyAndUpperCases) {
  EXPECT_EQ(Util::trimSpaces("  x  "), "x");
  EXPECT_EQ(Util::trimSpaces("x"), "x");
  EXPECT_EQ(Util::trimSpaces("   "), "");
  EXPECT_EQ(Util::trimSpaces(""), "");
  EXPECT_EQ(Util::trimSpaces(" \ta b\t "), "\ta b\t");
  EXPECT_EQ(Util::toUpperCase("bolt-prt 1.x"), "BOLT-PRT 1.X");
  EXPECT_TRUE(Util::containsString({"a", "b"}, "b"));
  // The match is exact and case-sensitive, and it compares whole entries: "a" is not found in
  // {"ab"}.
  EXPECT_FALSE(Util::containsString({"a", "b"}, "B"));
  EXPECT_FALSE(Util::containsString({"ab"}, "a"));
}

// Covers the iteration rules: "/d.1/a" has its last '.' in the directory, and "1/a" is not all
// digits, so it is not iterated; the 20-digit iteration is past the int range and is expected to
// come back as INT_MAX.
TEST(UtilTest, NumberedFileNames) {
  const struct {
    std::string name;
    bool iterated;
    int number;
    std::string stripped;
  } cases[] = {
      {"a.prt.12", true, 12, "a.prt"},
      {"a.prt.", false, 0, "a.prt."},
      {"a.prt.1x", false, 0, "a.prt.1x"},
      {"a.prt", false, 0, "a.prt"},
      {"noext", false, 0, "noext"},
      {nativePath("/d.1/a"), false, 0, nativePath("/d.1/a")},
      {"a.prt.0", true, 0, "a.prt"},
      {"a.prt.99999999999999999999", true, INT_MAX, "a.prt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::isIteratedFileName(c.name), c.iterated) << c.name;
    EXPECT_EQ(Util::getIterationNumber(c.name), c.number) << c.name;
    std::string stripped;
    // stripIteration is expected to return true for every row, including names that carry no
    // iteration, which it returns unchanged.
    EXPECT_TRUE(Util::stripIteration(c.name, stripped));
    EXPECT_EQ(stripped, c.stripped) << c.name;
  }
}

TEST(UtilTest, DirectoryAndModelNameOfAPath) {
  std::string directory = "unchanged";
  // With no separator, or with the separator as the last character, false is returned and
  // directory keeps "unchanged".
  EXPECT_FALSE(Util::getDirectoryPart("a.prt", directory));
  EXPECT_FALSE(Util::getDirectoryPart(nativePath("/m/"), directory));
  EXPECT_EQ(directory, "unchanged");
  EXPECT_TRUE(Util::getDirectoryPart(nativePath("/m/a.prt"), directory));
  EXPECT_EQ(directory, nativePath("/m"));

  const struct {
    std::string path;
    const char* dash;
    const char* dot;
  } cases[] = {
      {nativePath("/models/bolt.prt"), "bolt-prt", "bolt.prt"},
      {"bolt.prt", "bolt-prt", "bolt.prt"},
      {nativePath("/a.dir/model.prt.3"), "model.prt-3", "model.prt.3"},  // the last '.' of the file name
      {nativePath("/models/a."), "a-", "a."},
      {nativePath("/models/noextension"), "unchanged", "unchanged"},
      {nativePath("/a.dir/noextension"), "unchanged", "unchanged"},  // a '.' in the directory does not count
      {"", "unchanged", "unchanged"},
  };
  // Both forms start as "unchanged", so the rows without a '.' in the file name, and the empty
  // path, show that result is left as it was.
  for (const auto& c : cases) {
    std::string dash = "unchanged", dot = "unchanged";
    Util::modelNameFromPath(c.path, dash, true);
    Util::modelNameFromPath(c.path, dot, false);
    EXPECT_EQ(dash, c.dash) << c.path;
    EXPECT_EQ(dot, c.dot) << c.path;
  }
}

TEST(UtilTest, ReadsOneValueOfTheSettingsFile) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tambrel_util_test.ini";
  // The value of files.list ends in a space and a tab, which the lookup must strip; the
  // 9000-character value checks the cut at 8191.
  std::ofstream(file) << "[Tambrel Options]\nfiles.list = list.txt \t\nlong=" << std::string(9000, 'x') << "\n";
  EXPECT_EQ(Util::readIniValue("Tambrel Options", "files.list", "", file.string()), "list.txt");
  EXPECT_EQ(Util::readIniValue("Tambrel Options", "long", "", file.string()).size(), 8191u);
  // A missing key gives the default back exactly, with its spaces, since only found values are
  // trimmed.
  EXPECT_EQ(Util::readIniValue("Tambrel Options", "absent", " kept ", file.string()), " kept ");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace tambrel
