/*
 * Checks parseServerCommand against its rule that a switch must run to the end of the line: case
 * variants, text before or after the switch, a doubled dash, a split word, and a bare word with no
 * prefix.
 */
#include "karvo/karvo/command_line.h"

#include <gtest/gtest.h>

namespace karvo {
namespace {

TEST(CommandLineTest, SwitchMustEndTheLine) {
  const struct {
    const char* line;
    ServerCommand expected;
  } cases[] = {
      {"", ServerCommand::Serve},
      {"-Embedding", ServerCommand::Serve},
      {"-RegServer", ServerCommand::RegServer},
      {"/regserver", ServerCommand::RegServer},
      {"/REGSERVER", ServerCommand::RegServer},
      {"-UnregServer", ServerCommand::UnregServer},
      {"/unregserver", ServerCommand::UnregServer},
      {"-RegServer foo", ServerCommand::Serve},
      {"foo -RegServer", ServerCommand::RegServer},
      {"-x -RegServer", ServerCommand::RegServer},
      {"RegServer", ServerCommand::Serve},
      {"--RegServer", ServerCommand::RegServer},
      {"-Reg Server", ServerCommand::Serve},
  };
  // Each failure prints its line, so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(parseServerCommand(c.line), c.expected) << '"' << c.line << '"';
}

}  // namespace
}  // namespace karvo
