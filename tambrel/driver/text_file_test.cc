/*
 * Tests TextFile and isReadable on files written into a scratch directory. A table of contents and
 * limits is read call by call, checking result, text and atEnd after each read. Further tests
 * cover opening only regular files, reopening a TextFile on another file, and which paths pass the
 * readability test.
 */
#include "tambrel/driver/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/tests/scratch_directory.h"

namespace tambrel {
namespace {

namespace fs = std::filesystem;
using Line = TextFile::Line;

// FIFOs and devices: util_posix_test.cc.
class TextFileTest : public testing::Test {
 protected:
  // Binary mode writes CR and NUL bytes exactly as given, with no newline translation.
  std::string write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  ktsys::testing::ScratchDirectory scratch_{"tambrel_text_file_test_"};
  // dir_ refers into scratch_, which is declared first and so is built before it.
  const fs::path& dir_ = scratch_.path();
};

// Results are compared as names, so that a failed check prints a readable value.
std::string name(Line line) {
  switch (line) {
    case Line::kNone: return "kNone";
    case Line::kRead: return "kRead";
    case Line::kCut: return "kCut";
  }
  return "?";
}

TEST_F(TextFileTest, ReadsLinesUpToTheirBreakOrTheLimit) {
  struct Step {
    Line result;
    std::string text;
    bool atEnd;
  };
  // Example: "NUL counts towards the limit" with limit 3. The a, the NUL and the b fill the limit,
  // so the c cuts the line and is kept. The stored text stops at the NUL ("a"), and the next read
  // gives "cd".
  const struct {
    const char* what;
    std::string content;
    std::size_t limit;
    std::vector<Step> steps;  // the reads in order
  } cases[] = {
      {"LF", "a\nbc\n", 10, {{Line::kRead, "a", false}, {Line::kRead, "bc", false}, {Line::kNone, "", true}}},
      {"CRLF", "a\r\nbc\r\n", 10, {{Line::kRead, "a", false}, {Line::kRead, "bc", false}, {Line::kNone, "", true}}},
      {"lone CR kept", "a\rb\n\rc\r", 10,
       {{Line::kRead, "a\rb", false}, {Line::kRead, "\rc\r", true}, {Line::kNone, "", true}}},
      {"CR before CRLF", "\r\r\n", 10, {{Line::kRead, "\r", false}, {Line::kNone, "", true}}},
      {"no final break", "a\nlast", 10, {{Line::kRead, "a", false}, {Line::kRead, "last", true}}},
      {"empty file", "", 10, {{Line::kNone, "", true}}},
      {"empty lines", "\n\r\n", 10, {{Line::kRead, "", false}, {Line::kRead, "", false}, {Line::kNone, "", true}}},
      {"at the limit, LF", "abc\nd", 3, {{Line::kRead, "abc", false}, {Line::kRead, "d", true}}},
      {"at the limit, CRLF", "abc\r\nd", 3, {{Line::kRead, "abc", false}, {Line::kRead, "d", true}}},
      {"at the limit, end of file", "abc", 3, {{Line::kRead, "abc", true}, {Line::kNone, "", true}}},
      {"CRLF across the limit", "ab\r\nd", 3, {{Line::kRead, "ab", false}, {Line::kRead, "d", true}}},
      {"one over the limit, rest unread", "abcd\ne", 3,
       {{Line::kCut, "abc", false}, {Line::kRead, "d", false}, {Line::kRead, "e", true}}},
      {"lone CR at the limit", "ab\rc\n", 3, {{Line::kCut, "ab\r", false}, {Line::kRead, "c", false}}},
      {"a CR as the last character, then CRLF", "ab\r\r\nd", 3, {{Line::kRead, "ab\r", false}, {Line::kRead, "d", true}}},
      {"a CR right after a cut begins the next piece", "abc\rd\n", 3,
       {{Line::kCut, "abc", false}, {Line::kRead, "\rd", false}, {Line::kNone, "", true}}},
      {"NUL ends the text, not the line", std::string("a\0b\nc\n", 6), 10,
       {{Line::kRead, "a", false}, {Line::kRead, "c", false}, {Line::kNone, "", true}}},
      {"NUL counts towards the limit", std::string("a\0bcd\ne", 7), 3,
       {{Line::kCut, "a", false}, {Line::kRead, "cd", false}, {Line::kRead, "e", true}}},
      {"very long line", std::string(100000, 'x') + "\n", 1023, {{Line::kCut, std::string(1023, 'x'), false}}},
  };
  // Each case rewrites list.txt, since the ofstream in write() truncates it.
  for (const auto& c : cases) {
    TextFile file;
    ASSERT_TRUE(file.open(write("list.txt", c.content))) << c.what;
    // line starts non-empty to show that every readLine clears it, including a kNone result.
    std::string line = "left over";
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      EXPECT_EQ(name(file.readLine(line, c.limit)), name(step.result)) << c.what << ", read " << i;
      EXPECT_EQ(line, step.text) << c.what << ", read " << i;
      EXPECT_EQ(file.atEnd(), step.atEnd) << c.what << ", read " << i;
    }
  }
}

// A directory, a missing path and an empty path all fail, and each leaves the TextFile closed.
TEST_F(TextFileTest, OpensOnlyRegularFiles) {
  const std::string regular = write("regular.txt", "x\n");
  const std::string directory = (dir_ / "directory").string();
  fs::create_directory(directory);

  EXPECT_TRUE(TextFile().open(regular));
  for (const std::string& path : {directory, (dir_ / "missing").string(), std::string()}) {
    TextFile file;
    EXPECT_FALSE(file.open(path)) << path;
    EXPECT_FALSE(file.isOpen()) << path;
  }
}

// Reopening clears the end flag that the first file set. A failed open afterwards closes the file
// that was open before.
TEST_F(TextFileTest, OpeningAgainStartsTheNewFileAfresh) {
  TextFile file;
  ASSERT_TRUE(file.open(write("first.txt", "first")));
  std::string line;
  EXPECT_EQ(file.readLine(line, 10), Line::kRead);
  EXPECT_TRUE(file.atEnd());

  ASSERT_TRUE(file.open(write("second.txt", "second\n")));
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.readLine(line, 10), Line::kRead);
  EXPECT_EQ(line, "second");

  EXPECT_FALSE(file.open((dir_ / "missing").string()));
  EXPECT_FALSE(file.isOpen());
}

TEST_F(TextFileTest, ReadabilityTest) {
  const std::string directory = (dir_ / "directory").string();
  fs::create_directory(directory);

  EXPECT_TRUE(isReadable(write("regular.txt", "")));
  // A directory passes isReadable, although TextFile::open rejects it.
  EXPECT_TRUE(isReadable(directory));
  EXPECT_FALSE(isReadable((dir_ / "missing").string()));
  EXPECT_FALSE(isReadable(""));
}

}  // namespace
}  // namespace tambrel
