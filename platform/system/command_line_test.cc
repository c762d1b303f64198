// Words of a command line without a shell, and the base name of an executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/process.h"

namespace ktsys {
namespace {

TEST(SplitCommandLineTest, SplitsWithoutAShell) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  // The cases cover empty and blank lines, a quoted path with a space, quotes inside a word, an
  // empty quoted word, and an unclosed quote running to the end. Shell characters stay plain text,
  // since no shell reads them.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"/opt/cad/bin/start.sh -g:no_graphics -i:rpc_input",
       {"/opt/cad/bin/start.sh", "-g:no_graphics", "-i:rpc_input"}},
      {"\"/opt/my cad/start.sh\" -g:no_graphics", {"/opt/my cad/start.sh", "-g:no_graphics"}},
      {"a\"b c\"d  e", {"ab cd", "e"}},
      {"x \"\" y", {"x", "", "y"}},
      {"\"unclosed quote runs on", {"unclosed quote runs on"}},
      {"$HOME;rm *", {"$HOME;rm", "*"}},
  };
  // The line is streamed into any failure so that the failing case can be told.
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
}

TEST(ExecutableBaseNameTest, DropsDirectoryAndDeletedMark) {
  EXPECT_EQ(executableBaseName("/build/bin/xtop.exe"), "xtop.exe");
  // "/build/bin/xtop.exe (deleted)" first loses its mark, then everything up to the last '/'.
  EXPECT_EQ(executableBaseName("/build/bin/xtop.exe (deleted)"), "xtop.exe");
  EXPECT_EQ(executableBaseName("xtop.exe"), "xtop.exe");
}

}  // namespace
}  // namespace ktsys
