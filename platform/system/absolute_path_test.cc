// Absolute paths, roots and relative paths made whole, on either platform: each case
// says what POSIX and what Windows make of the same text.
#include "platform/system/absolute_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/system/path_separator.h"

namespace {

constexpr bool kWindows = ktsys::kPathSeparator == '\\';

struct Answer {
  bool absolute;
  std::size_t rootLength;
};

TEST(AbsolutePathTest, AbsolutePathsAndTheirRoots) {
  const struct {
    std::string_view path;
    Answer posix, windows;
  } cases[] = {
      {"/models/a.prt", {true, 1}, {false, 1}},  // Windows: rooted on the current drive
      {"/", {true, 1}, {false, 1}},
      {"\\models\\a.prt", {false, 0}, {false, 1}},
      {"C:\\models\\a.prt", {false, 0}, {true, 3}},
      {"c:/models/a.prt", {false, 0}, {true, 3}},  // the platform reads '/' as '\' there
      {"C:\\", {false, 0}, {true, 3}},
      {"C:models\\a.prt", {false, 0}, {false, 2}},  // relative to drive C's current directory
      {"C:", {false, 0}, {false, 2}},
      {"\\\\server\\share\\m\\a.prt", {false, 0}, {true, 15}},
      {"\\\\server\\share", {false, 0}, {true, 14}},
      {"\\\\server", {false, 0}, {true, 8}},
      {"//server/share/a.prt", {true, 1}, {true, 15}},
      {"\\\\?\\C:\\a.prt", {false, 0}, {true, 7}},
      {"1:\\a.prt", {false, 0}, {false, 0}},  // no drive letter
      {"models/a.prt", {false, 0}, {false, 0}},
      {"a.prt", {false, 0}, {false, 0}},
      {"", {false, 0}, {false, 0}},
  };
  for (const auto& c : cases) {
    const Answer& expected = kWindows ? c.windows : c.posix;
    EXPECT_EQ(ktsys::isAbsolutePath(c.path), expected.absolute) << c.path;
    EXPECT_EQ(ktsys::pathRootLength(c.path), expected.rootLength) << c.path;
  }
}

TEST(AbsolutePathTest, RelativePathsAreResolvedFromTheDirectory) {
  const struct {
    std::string_view directory, path;
    std::string_view posix, windows;
  } cases[] = {
      {"/work", "m/a.prt", "/work/m/a.prt", "/work\\m/a.prt"},
      {"/work/", "a.prt", "/work/a.prt", "/work/a.prt"},
      {"/work", "/m/a.prt", "/m/a.prt", "/m/a.prt"},  // Windows: /work has no drive to give
      {"/work", "", "/work/", "/work\\"},
      {"", "a.prt", "a.prt", "a.prt"},
      {"C:\\work", "m\\a.prt", "C:\\work/m\\a.prt", "C:\\work\\m\\a.prt"},
      {"C:\\", "a.prt", "C:\\/a.prt", "C:\\a.prt"},
      {"C:\\work", "D:\\m\\a.prt", "C:\\work/D:\\m\\a.prt", "D:\\m\\a.prt"},
      {"C:\\work", "\\m\\a.prt", "C:\\work/\\m\\a.prt", "C:\\m\\a.prt"},
      {"\\\\server\\share\\work", "\\m\\a.prt", "\\\\server\\share\\work/\\m\\a.prt", "\\\\server\\share\\m\\a.prt"},
      {"\\\\server\\share\\work", "a.prt", "\\\\server\\share\\work/a.prt", "\\\\server\\share\\work\\a.prt"},
      {"c:\\work", "C:a.prt", "c:\\work/C:a.prt", "c:\\work\\a.prt"},
      {"D:\\work", "C:a.prt", "D:\\work/C:a.prt", "C:a.prt"},  // drive C's own directory is not known
      {"C:\\work", "\\\\server\\share\\a.prt", "C:\\work/\\\\server\\share\\a.prt", "\\\\server\\share\\a.prt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ktsys::resolvePath(c.directory, c.path), kWindows ? c.windows : c.posix)
        << c.directory << " + " << c.path;
  }
}

}  // namespace
