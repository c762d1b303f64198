/*
 * Checks parseOptions against two tables. One holds argument lists it must accept, with the mode,
 * log path and linger time each gives. The other holds lists it must refuse, leaving a non-empty
 * error.
 */
#include "peers/watchdog/options.h"

#include <gtest/gtest.h>

namespace watchdog {
namespace {

using Mode = Options::Mode;

TEST(OptionsTest, ReadsTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    const char* logVariable;
    Mode mode;
    std::string logPath;
    int lingerMs;
  };
  // The cases cover register and embedding switches in any case and with '/', a zero linger time,
  // and the log variable used, ignored when empty and overridden by -log. A path containing a
  // blank is kept whole.
  const Case cases[] = {
      {{}, nullptr, Mode::kServe, "", kDefaultLingerMs},
      {{"-Embedding"}, nullptr, Mode::kServe, "", kDefaultLingerMs},
      {{"/embedding"}, nullptr, Mode::kServe, "", kDefaultLingerMs},
      {{"-RegServer"}, nullptr, Mode::kRegister, "", kDefaultLingerMs},
      {{"/regserver"}, nullptr, Mode::kRegister, "", kDefaultLingerMs},
      {{"-UNREGSERVER"}, nullptr, Mode::kUnregister, "", kDefaultLingerMs},
      {{"-log", "/tmp/w.log", "-linger-ms", "250", "-Embedding"}, nullptr, Mode::kServe, "/tmp/w.log", 250},
      {{"-linger-ms", "0"}, nullptr, Mode::kServe, "", 0},
      {{}, "/var/log/from-env.log", Mode::kServe, "/var/log/from-env.log", kDefaultLingerMs},
      {{}, "", Mode::kServe, "", kDefaultLingerMs},
      {{"-log", "/tmp/option.log"}, "/tmp/env.log", Mode::kServe, "/tmp/option.log", kDefaultLingerMs},
      {{"-log", "my log.txt"}, nullptr, Mode::kServe, "my log.txt", kDefaultLingerMs},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Options> options = parseOptions(c.args, c.logVariable, error);
    ASSERT_TRUE(options) << ::testing::PrintToString(c.args) << ": " << error;
    EXPECT_EQ(options->mode, c.mode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->logPath, c.logPath) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->lingerMs, c.lingerMs) << ::testing::PrintToString(c.args);
  }
}

TEST(OptionsTest, RefusesWhatItDoesNotKnow) {
  // Refused cases: -log without a name or with an empty one, and a linger time that is missing,
  // negative, has a unit or is too large. Also refused are -Log, since that switch keeps its case,
  // a bare word and a lone dash.
  const std::vector<std::string> cases[] = {
      {"-log"},           {"-log", ""},           {"-linger-ms"},  {"-linger-ms", "-5"},
      {"-linger-ms", "5s"}, {"-linger-ms", "99999999999"}, {"-Log", "x"}, {"serve"},
      {"-"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(parseOptions(args, nullptr, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty()) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace watchdog
