/*
 * Checks parseOptions against two tables: command lines it must accept, each with the mode and
 * linger time it must yield, and command lines it must refuse, each of which must give nothing and
 * set an error.
 */
#include "peers/genericcad/options.h"

#include <gtest/gtest.h>

namespace genericcad {
namespace {

using Mode = Options::Mode;

TEST(OptionsTest, ReadsTheCommandLine) {
  // Both '-' and '/' prefixes must parse, in any letter case for the register switches and
  // -Embedding, and a linger time of 0 is accepted.
  const struct {
    std::vector<std::string> args;
    Mode mode;
    int lingerMs;
  } cases[] = {
      {{}, Mode::kServe, kDefaultLingerMs},
      {{"-Embedding"}, Mode::kServe, kDefaultLingerMs},
      {{"/embedding"}, Mode::kServe, kDefaultLingerMs},
      {{"-RegServer"}, Mode::kRegister, kDefaultLingerMs},
      {{"/regserver"}, Mode::kRegister, kDefaultLingerMs},
      {{"-UNREGSERVER"}, Mode::kUnregister, kDefaultLingerMs},
      {{"-Embedding", "-linger-ms", "250"}, Mode::kServe, 250},
      {{"-linger-ms", "0"}, Mode::kServe, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<Options> options = parseOptions(c.args, error);
    ASSERT_TRUE(options) << ::testing::PrintToString(c.args) << ": " << error;
    EXPECT_EQ(options->mode, c.mode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->lingerMs, c.lingerMs) << ::testing::PrintToString(c.args);
  }
}

TEST(OptionsTest, RefusesWhatItDoesNotKnow) {
  // Refused: a missing value, a negative, a suffixed or an out-of-range number, a wrongly cased
  // -Linger-ms, a bare word, a lone dash and an unknown switch.
  const std::vector<std::string> cases[] = {
      {"-linger-ms"}, {"-linger-ms", "-5"}, {"-linger-ms", "5s"}, {"-linger-ms", "99999999999"},
      {"-Linger-ms", "5"}, {"serve"}, {"-"}, {"-log", "x"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(parseOptions(args, error)) << ::testing::PrintToString(args);
    // Every refusal must also say why through error.
    EXPECT_FALSE(error.empty()) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace genericcad
