// Reading xtop.exe's configuration, its fault lines in particular.
#include "peers/xtop/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

namespace xtop {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

TEST(ConfigTest, ReadsWorkspaceAndFaults) {
  Config config;
  std::string error;
  // Covers a comment, a blank line, a CRLF ending, a "*" operation and a 0 ms delay at the lower
  // bound; faults keep their file order.
  ASSERT_TRUE(parseConfig("# test setup\nworkspace main_ws\n\nfault ProMdlSave hang\r\n"
                          "fault * delay 250\nfault ProMdlRetrieve delay 0\nfault verify_instances crash\n",
                          config, error))
      << error;
  EXPECT_EQ(config.workspace, "main_ws");
  ASSERT_EQ(config.faults.size(), 4u);
  EXPECT_EQ(config.faults[0].action, FaultAction::kHang);
  EXPECT_EQ(config.faults[1].operation, "*");
  EXPECT_EQ(config.faults[1].action, FaultAction::kDelay);
  EXPECT_EQ(config.faults[1].delay, 250ms);
  EXPECT_EQ(config.faults[2].delay, 0ms);
  EXPECT_EQ(config.faults[3].action, FaultAction::kCrash);
}

TEST(ConfigTest, RefusesLinesItDoesNotUnderstand) {
  struct Case {
    std::string line;
    const char* reason;
  };
  const Case cases[] = {
      {"fault ProMdlSave delay", "delay MS"},
      {"fault ProMdlSave delay soon", "milliseconds"},
      {"fault ProMdlSave delay -5", "milliseconds"},
      {"fault ProMdlSave delay 5ms", "milliseconds"},
      {"fault ProMdlSave delay 5 10", "delay MS"},
      {"fault ProMdlSave delay " + std::to_string(kMaxFaultDelay.count() + 1), "milliseconds"},
      {"fault ProMdlSave refuse 5", "delay MS"},
      {"fault ProMdlSave explode", "unknown fault action 'explode'"},
      {"fault ProMdlSave", "not understood"},
      {"workspace", "not understood"},
      {"workspace a b", "not understood"},
      {"timeout 5", "not understood"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Config config;
    std::string error;
    EXPECT_FALSE(parseConfig("workspace w\n" + c.line + "\n", config, error));
    EXPECT_THAT(error, HasSubstr("line 2"));
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
}

TEST(ConfigTest, FaultWordsReadBackAsTheSameFault) {
  // One fault per action; faultWords writes a delay only for kDelay.
  const Fault faults[] = {
      {"ProMdlSave", FaultAction::kCrash, 0ms},
      {"*", FaultAction::kHang, 0ms},
      {"ProMdlRetrieve", FaultAction::kRefuse, 0ms},
      {"verify_instances", FaultAction::kDelay, 1500ms},
  };
  for (const auto& fault : faults) {
    std::string text = faultWords(fault);
    SCOPED_TRACE(text);
    // Splits the text into words as parseConfig does; owned keeps the strings alive for the views
    // in words.
    std::istringstream split(text);
    std::vector<std::string> owned{std::istream_iterator<std::string>(split), {}};
    std::vector<std::string_view> words(owned.begin(), owned.end());
    std::string error;
    auto back = faultFromWords(words, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->operation, fault.operation);
    EXPECT_EQ(back->action, fault.action);
    EXPECT_EQ(back->delay, fault.delay);
  }
}

}  // namespace
}  // namespace xtop
