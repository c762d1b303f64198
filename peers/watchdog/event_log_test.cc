/*
 * Checks the line each EventLog method writes, using a sink that collects lines into a vector, and
 * checks escapeField on tabs, line ends, backslashes, other control bytes and non-ASCII text. The
 * LogFile tests open a real file in a fresh temporary directory. They check that earlier content
 * is kept, that each line is in the file as soon as it is recorded, the permissions of a newly
 * created file, and the error text when the file cannot be opened.
 */
#include "peers/watchdog/event_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdlib.h>

#include "peers/watchdog/log_file.h"
#include "peers/watchdog/tests/recording_sink.h"

namespace watchdog {
namespace {

using ::testing::ElementsAre;
using testing::RecordingSink;

TEST(EventLogTest, WritesOneLinePerEventInTheDocumentedForm) {
  std::vector<std::string> lines;
  EventLog log(std::make_unique<RecordingSink>(lines));
  struct Case {
    std::function<void()> record;
    const char* line;
  };
  // The empty name leaves two tabs side by side, and the limit -1 is written as "-1".
  const Case cases[] = {
      {[&] { log.registered(4711, 1, "karvo"); }, "register\t4711\t1\tkarvo"},
      {[&] { log.childAdded(1, "xtop.exe"); }, "child\t1\txtop.exe"},
      {[&] { log.began(1, 7, "PROEOpen", 60); }, "begin\t1\t7\tPROEOpen\t60"},
      {[&] { log.began(1, 8, "", -1); }, "begin\t1\t8\t\t-1"},
      {[&] { log.ended(1, 7); }, "end\t1\t7"},
      {[&] { log.suspended(1); }, "suspend\t1"},
      {[&] { log.resumed(1); }, "resume\t1"},
      {[&] { log.expired(1, 7, "PROEOpen"); }, "expired\t1\t7\tPROEOpen"},
      {[&] { log.killed(4712, "xtop.exe"); }, "killed\t4712\txtop.exe"},
      {[&] { log.unregistered(1); }, "unregister\t1"},
      {[&] { log.gone(1); }, "gone\t1"},
      {[&] { log.refused(4713, "BeginOperation", "unknown handle"); }, "refused\t4713\tBeginOperation\tunknown handle"},
  };
  // Clearing first means each event must produce exactly one line.
  for (const Case& c : cases) {
    lines.clear();
    c.record();
    EXPECT_THAT(lines, ElementsAre(c.line));
  }
}

TEST(EventLogTest, ClientTextCannotSplitFieldsOrLines) {
  // The third case would read as a separate "killed" line if it were not escaped; the NUL case
  // passes length 9 so the embedded zero byte is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.exe", "plain name.exe"},
      {"a\tb", "a\\tb"},
      {"x\nkilled\t1\tinit", "x\\nkilled\\t1\\tinit"},
      {"cr\r", "cr\\r"},
      {"back\\slash", "back\\\\slash"},
      {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
      {"del\x7f", "del\\x7f"},
      {"Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"},  // non-ASCII text stays readable
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(escapeField(text), escaped) << text;

  std::vector<std::string> lines;
  EventLog log(std::make_unique<RecordingSink>(lines));
  log.began(1, 2, "x\nend\t1\t2", 5);
  EXPECT_THAT(lines, ElementsAre("begin\t1\t2\tx\\nend\\t1\\t2\t5"));
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern then names the directory it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "watchdog-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string contents(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string dir_;
};

TEST_F(LogFileTest, KeepsWhatWasThereAndGetsEachLineAtOnce) {
  const std::string path = dir_ + "/watchdog.log";
  // Existing content, which the log must append to rather than replace.
  std::ofstream(path) << "earlier\n";
  std::string error;
  {
    EventLog log(openLogFile(path, error));
    log.gone(3);
    EXPECT_EQ(contents(path), "earlier\ngone\t3\n");  // read while the log is open: nothing waits in a buffer
    log.unregistered(4);
  }
  EXPECT_EQ(contents(path), "earlier\ngone\t3\nunregister\t4\n");
  // The file does not exist yet, so the next call has to create it, and the new file must be
  // readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(dir_ + "/new.log").type(), std::filesystem::file_type::not_found);
  EXPECT_NE(openLogFile(dir_ + "/new.log", error), nullptr);
  EXPECT_EQ(std::filesystem::status(dir_ + "/new.log").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(LogFileTest, SaysWhyItCannotOpen) {
  std::string error;
  // The parent directory is missing, so opening fails and the error names both the path and the
  // system's reason.
  EXPECT_EQ(openLogFile(dir_ + "/missing/watchdog.log", error), nullptr);
  EXPECT_THAT(error, ::testing::HasSubstr(dir_ + "/missing/watchdog.log"));
  EXPECT_THAT(error, ::testing::HasSubstr("No such file"));
}

}  // namespace
}  // namespace watchdog
