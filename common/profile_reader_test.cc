#include "common/profile_reader.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

namespace common {
namespace {

using namespace std::string_literals;

class ProfileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "profile_reader_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir_;
};

struct Case {
  const char* name;
  std::string content;
  const char* section;
  const char* key;
  const char* defaultValue;
  std::size_t bufferSize;
  std::string expected;
};

TEST_F(ProfileReaderTest, FollowsProfileRules) {
  const std::string v259(259, 'v');
  const Case cases[] = {
      {"plain", "[Initialization]\ninit.file=/opt/cad/bin/start\n", "Initialization", "init.file", "",
       kPathBufferSize, "/opt/cad/bin/start"},
      {"names ignore case", "[WATCHDOG]\nInit.Timeout=90\n", "Watchdog", "init.timeout", "", kTimeoutBufferSize,
       "90"},
      {"blanks around key and value", "[Watchdog]\n \t init.timeout \t=  \t 90 \t \n", "Watchdog",
       "init.timeout", "", kTimeoutBufferSize, "90"},
      {"blanks inside value kept", "[S]\nk = a b\tc \n", "S", "k", "", kPathBufferSize, "a b\tc"},
      {"trailing control chars trimmed", "[S]\nk=abc\r\f\v\x7f \t\r\n", "S", "k", "", kPathBufferSize, "abc"},
      {"leading control chars kept", "[S]\nk=\x7f" "abc\n", "S", "k", "", kPathBufferSize, "\x7f" "abc"},
      {"section line with blanks", "  [ Watchdog ]  \nk=1\n", "Watchdog", "k", "", kPathBufferSize, "1"},
      {"text after section ignored", "[S] ; note\nk=1\n", "S", "k", "", kPathBufferSize, "1"},
      {"first key wins", "[S]\nk=first\nK=second\n", "S", "k", "", kPathBufferSize, "first"},
      {"repeated section searched in order", "[S]\na=1\n[T]\nk=t\n[s]\nk=second-s\n[S]\nk=third\n", "S", "k",
       "", kPathBufferSize, "second-s"},
      {"key in other section not found", "[T]\nk=t\n[S]\nj=1\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"key before any section not found", "k=top\n[S]\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"comments ignored", "[S]\n;k=semicolon\n  # k=hash\nk=real\n", "S", "k", "", kPathBufferSize, "real"},
      {"commented section ignored", ";[S]\n[T]\nk=t\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"line without equals ignored", "[S]\nk\nk value\nk=v\n", "S", "k", "", kPathBufferSize, "v"},
      {"equals in value kept", "[S]\nk=a=b\n", "S", "k", "", kPathBufferSize, "a=b"},
      {"empty value is found, not default", "[S]\nk=\n", "S", "k", "dflt", kPathBufferSize, ""},
      {"blank value is found, not default", "[S]\nk=  \t \n", "S", "k", "dflt", kPathBufferSize, ""},
      {"crlf file", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "", kPathBufferSize, "w"},
      {"crlf section line", "[S]\r\nk=v\r\n", "S", "k", "", kPathBufferSize, "v"},
      {"no final newline", "[S]\nk=last", "S", "k", "", kPathBufferSize, "last"},
      {"section missing", "[T]\nk=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"key missing", "[S]\nj=v\n", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"empty file", "", "S", "k", "dflt", kPathBufferSize, "dflt"},
      {"default returned unchanged", "[S]\n", "S", "k", "  long default \t", 4, "  long default \t"},
      {"exactly 259 kept", "[S]\nk=" + v259 + "\n", "S", "k", "", kPathBufferSize, v259},
      {"longer cut to 259", "[S]\nk=" + v259 + "xyz\n", "S", "k", "", kPathBufferSize, v259},
      {"cut before trimming", "[S]\nk=abc   def\n", "S", "k", "", 6, "abc"},
      {"leading blanks not counted", "[S]\nk=   abcdef\n", "S", "k", "", 4, "abc"},
      {"buffer of one", "[S]\nk=abc\n", "S", "k", "dflt", 1, ""},
      {"buffer of zero", "[S]\nk=abc\n", "S", "k", "dflt", 0, ""},
      {"nul ends value", "[S]\nk=ab\0cd\n"s, "S", "k", "", kPathBufferSize, "ab"},
      {"nul elsewhere in file", "[S]\n\0\0junk\nx=\0\n\0k=skipped\nk=v\n"s, "S", "k", "", kPathBufferSize, "v"},
      {"unterminated section name", "[S\nk=v\n", "S", "k", "", kPathBufferSize, "v"},
      {"unterminated section name, crlf", "[ S \r\nk=v\r\n", "S", "k", "", kPathBufferSize, "v"},
  };
  for (const Case& c : cases) {
    const std::string path = writeFile("settings.ini", c.content);
    EXPECT_EQ(readProfileString(c.section, c.key, c.defaultValue, path, c.bufferSize), c.expected) << c.name;
  }
}

TEST_F(ProfileReaderTest, UnreadableFileGivesDefault) {
  EXPECT_EQ(readProfileString("S", "k", "dflt", (dir_ / "missing.ini").string(), kPathBufferSize), "dflt");
  EXPECT_EQ(readProfileString("S", "k", "dflt", dir_.string(), kPathBufferSize), "dflt");
  EXPECT_EQ(readProfileString("S", "k", "dflt", "", kPathBufferSize), "dflt");
}

TEST_F(ProfileReaderTest, ReadsHugeLinesAndFilesWithoutNewlines) {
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
      {"99999999999999999999999", LONG_MAX},
      {"-99999999999999999999999", LONG_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLong(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(parseLong(std::to_string(LONG_MAX)), LONG_MAX);
  EXPECT_EQ(parseLong(std::to_string(LONG_MIN)), LONG_MIN);
  EXPECT_EQ(parseLong("4\0" "5"s), 4);
}

}  // namespace
}  // namespace common
