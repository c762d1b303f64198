/*
 * Tests the log facility end to end. Each test writes a tambrel.ini through logSettings and opens
 * the logs. It then writes through logMessage, writeLogLine, logBlankLine or printStarLine and
 * reads the files back or captures standard output. The state is process-wide, and closeLogFiles
 * leaves the two CAD output logs open. So tests that touch those logs read them only from the size
 * they had before writing, using sizeOf and readFile with that offset.
 */
#include "tambrel/driver/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tambrel/driver/log_testing.h"

namespace fs = std::filesystem;

namespace tambrel {
namespace {

using namespace log_testing;

// The same fallback text as the facility's own, needed here to build the expected console lines.
constexpr std::string_view kFallback = "Unable to write message to logging file: ";

// Each test works in a fresh directory that is also the working directory; the facility's
// files are closed again afterwards so that the next test reopens its own.
class LogTest : public testing::Test {
 protected:
  // Writes tambrel.ini with the given option lines and opens the logs with it.
  void openLogs(std::string_view options = {}) {
    writeFile(ini(), logSettings(options));
    EXPECT_TRUE(initLogFiles(ini().string()));
  }
  fs::path ini() const { return dir_ / "tambrel.ini"; }
  // Offset zero reads the whole file.
  std::string read(const fs::path& path) const { return readFile(path, 0); }

  // run_ comes before dir_ so that dir_ can bind to its path.
  RunDirectory run_{"tambrel_log_test_"};
  const fs::path& dir_ = run_.path();
};

// The cases cover a missing module or function, unknown levels that get no prefix, an empty line,
// and printf directives that pass through as plain text.
TEST_F(LogTest, FileLinesCarryModuleFunctionAndLevelAndAreOnDiskAtOnce) {
  openLogs();
  const struct {
    const char* module;
    const char* function;
    const char* text;
    int level;
    const char* line;
  } cases[] = {
      {"Tambrel", "getArgs", "Incorrect number of arguments.", Error,
       "Tambrel.getArgs...ERROR: Incorrect number of arguments."},
      {"Tambrel", "main", "t", FatalError, "Tambrel.main...FATAL ERROR: t"},
      {"Designator", "setParam", "t", Warning, "Designator.setParam...WARNING: t"},
      {"Tambrel", "main", "t", Info, "Tambrel.main...t"},
      {"Tambrel", "main", "t", 7, "Tambrel.main...t"},
      {"Tambrel", "main", "t", -1, "Tambrel.main...t"},
      {"Tambrel", "", "t", Warning, "Tambrel.WARNING: t"},
      {"", "main", "t", Error, "main...ERROR: t"},
      {"", "", "t", Info, "t"},
      {"", "", "", Info, ""},
      {"Tambrel", "main", "%s %d %n %% %", Info, "Tambrel.main...%s %d %n %% %"},
  };
  // expected accumulates, so each check also proves that earlier lines were kept and not
  // overwritten.
  std::string expected;
  for (const auto& c : cases) {
    EXPECT_TRUE(logMessage(ExecuteLog, c.module, c.function, c.text, c.level)) << c.line;
    expected.append(c.line).append("\n");
    // Read while the log is still open: every line must already be in the file.
    EXPECT_EQ(read("execute.log"), expected) << c.line;
  }
}

TEST_F(LogTest, RawLinesBlankLinesAndStarLinesAreWrittenUnchanged) {
  openLogs();
  // A raw line gets no module, function or level added, even when its text looks like a formatted
  // line.
  EXPECT_TRUE(writeLogLine(DesignateLog, "WARNING: Util.getLatestIteratedFileName...%s%d%n"));
  logBlankLine(DesignateLog);
  printStarLine(DesignateLog);
  const std::string stars(51, '*');
  EXPECT_EQ(read("designate.log"), "WARNING: Util.getLatestIteratedFileName...%s%d%n\n\n" + stars + "\n");
}

// The console drops the module and function, keeping only the prefix and text. No log is opened,
// since the console needs none.
TEST_F(LogTest, ConsoleShowsOnlyLevelAndText) {
  const struct {
    int level;
    const char* line;
  } cases[] = {
      {FatalError, "FATAL ERROR: text"}, {Error, "ERROR: text"}, {Warning, "WARNING: text"},
      {Info, "text"},                    {7, "text"},            {-1, "text"},
  };
  std::string expected;
  testing::internal::CaptureStdout();
  for (const auto& c : cases) {
    EXPECT_TRUE(logMessage(Console, "Tambrel", "main", "text", c.level)) << c.line;
    expected.append(c.line).append("\n");
  }
  EXPECT_TRUE(writeLogLine(Console, "%s %d %n"));
  logBlankLine(Console);
  printStarLine(Console);
  expected.append("%s %d %n\n\n").append(51, '*').append("\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST_F(LogTest, LogFileThatCannotBeCreatedSendsEveryLineToTheConsole) {
  // A directory named execute.log makes creating that log fail, so the target stays closed while
  // designate.log opens normally.
  fs::create_directory("execute.log");
  openLogs();
  testing::internal::CaptureStdout();
  // Every write to the closed target returns false and reaches standard output behind the fallback
  // text. Blank and star lines do too, as the fallback followed by nothing or by the asterisks.
  EXPECT_FALSE(logMessage(ExecuteLog, "Tambrel", "main", "Incorrect number of arguments.", Error));
  EXPECT_FALSE(writeLogLine(ExecuteLog, "raw %s"));
  logBlankLine(ExecuteLog);
  printStarLine(ExecuteLog);
  // One closed target leaves the others working.
  EXPECT_TRUE(logMessage(DesignateLog, "Tambrel", "main", "designate", Info));
  const std::string console = testing::internal::GetCapturedStdout();

  const std::string f(kFallback);
  EXPECT_EQ(console, f + "Tambrel.main...ERROR: Incorrect number of arguments.\n" + f + "raw %s\n" + f + "\n" + f +
                         std::string(51, '*') + "\n");
  EXPECT_TRUE(fs::is_directory("execute.log"));
  EXPECT_EQ(read("designate.log"), "Tambrel.main...designate\n");
}

TEST_F(LogTest, UnknownTargetsFallBackToTheConsole) {
  openLogs();
  // 9, 6 and -1 lie outside 1 to 5, so no log file is found for them. Because the target is not
  // Console, logMessage still adds the module and function.
  for (const int target : {9, 6, -1}) {
    testing::internal::CaptureStdout();
    const bool logged = logMessage(target, "Tambrel", "main", "lost?", Warning);
    const bool written = writeLogLine(target, "raw");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(kFallback) + "Tambrel.main...WARNING: lost?\n" + std::string(kFallback) + "raw\n")
        << target;
    EXPECT_FALSE(logged) << target;
    EXPECT_FALSE(written) << target;
  }
  // None of these lines reach the execute log.
  EXPECT_EQ(read("execute.log"), "");
}

// Runs in the CAD output logs' directory, so that their default names are checked there
// whether this test opens them or an earlier test of the same process already did.
TEST_F(LogTest, DefaultNamesGiveFiveDistinctFilesInTheWorkingDirectory) {
  // initLogFiles skips files that already have a handle, so CAD output logs opened by an earlier
  // test keep the names they had then. The test therefore moves to their directory.
  fs::current_path(proeLogDirectory());
  // Keys outside "Tambrel Options" do not count.
  writeFile(ini(), "[Initialization]\nexecute.log = elsewhere.log\n[Watchdog]\nverify.log = elsewhere.log\n");
  EXPECT_TRUE(initLogFiles(ini().string()));
  // Sizes are taken before writing, because these two logs may already hold lines from earlier
  // tests of this process.
  const std::uintmax_t outFrom = sizeOf("std.out.log");
  const std::uintmax_t errFrom = sizeOf("std.err.log");

  const char* const names[] = {"execute.log", "designate.log", "verify.log", "std.out.log", "std.err.log"};
  for (int target = ExecuteLog; target <= ProEStdErrLog; ++target) {
    // names[target - 1] maps targets 1 to 5 onto the array.
    EXPECT_TRUE(writeLogLine(target, std::string("to ") + names[target - 1])) << target;
  }
  EXPECT_EQ(read("execute.log"), "to execute.log\n");
  EXPECT_EQ(read("designate.log"), "to designate.log\n");
  EXPECT_EQ(read("verify.log"), "to verify.log\n");
  EXPECT_EQ(readFile("std.out.log", outFrom), "to std.out.log\n");
  EXPECT_EQ(readFile("std.err.log", errFrom), "to std.err.log\n");
  EXPECT_FALSE(fs::exists("elsewhere.log"));
}

TEST_F(LogTest, NamesComeFromTambrelOptions) {
  const fs::path verify = dir_ / "pass2.txt";
  // The expectations show that trailing spaces and tabs after a value are dropped (pass1.txt) and
  // that a value may be an absolute path (verify).
  openLogs("execute.log = run.txt\ndesignate.log = pass1.txt  \t\nverify.log = " + verify.string() + "\n");
  const std::uintmax_t outFrom = sizeOf(proeStdOutLog());
  const std::uintmax_t errFrom = sizeOf(proeStdErrLog());

  for (int target = ExecuteLog; target <= ProEStdErrLog; ++target) {
    EXPECT_TRUE(writeLogLine(target, "line " + std::to_string(target))) << target;
  }
  EXPECT_EQ(read("run.txt"), "line 1\n");
  EXPECT_EQ(read("pass1.txt"), "line 2\n");
  EXPECT_EQ(read(verify), "line 3\n");
  EXPECT_EQ(readFile(proeStdOutLog(), outFrom), "line 4\n");
  EXPECT_EQ(readFile(proeStdErrLog(), errFrom), "line 5\n");
  for (const char* name : {"execute.log", "designate.log", "verify.log", "std.out.log", "std.err.log"}) {
    EXPECT_FALSE(fs::exists(name)) << name;
  }
}

// Opening truncates what an earlier run left. After closeLogFiles the three run logs fall back to
// the console until initLogFiles opens them again.
TEST_F(LogTest, EveryRunTruncatesAndClosedLogsFallBackUntilReopened) {
  writeFile("execute.log", "from an earlier run\n");
  writeFile("verify.log", "from an earlier run\n");
  openLogs();
  EXPECT_EQ(read("execute.log"), "");
  EXPECT_EQ(read("verify.log"), "");
  EXPECT_TRUE(writeLogLine(ExecuteLog, "first run"));

  closeLogFiles();
  // This is the CAD log's size before the write, so that only the new line is compared.
  const std::uintmax_t outFrom = sizeOf(proeStdOutLog());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(writeLogLine(ExecuteLog, "after close"));
  EXPECT_FALSE(writeLogLine(DesignateLog, "after close"));
  EXPECT_FALSE(writeLogLine(VerifyLog, "after close"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kFallback) + "after close\n" +
                                                        std::string(kFallback) + "after close\n" +
                                                        std::string(kFallback) + "after close\n");
  // The CAD output logs outlive closeLogFiles.
  EXPECT_TRUE(writeLogLine(ProEStdOutLog, "still open"));
  EXPECT_EQ(readFile(proeStdOutLog(), outFrom), "still open\n");
  // Closing keeps what was written before it.
  EXPECT_EQ(read("execute.log"), "first run\n");

  // Reopening truncates the execute log again.
  openLogs();
  EXPECT_EQ(read("execute.log"), "");
  EXPECT_TRUE(writeLogLine(ExecuteLog, "second run"));
  EXPECT_EQ(read("execute.log"), "second run\n");
}

// Both keys open passes.log in append mode, so their lines interleave in call order instead of
// overwriting each other. The earlier content is still gone, because each open truncates before
// anything is written.
TEST_F(LogTest, TwoKeysNamingOneFileKeepTheLinesOfBoth) {
  writeFile("passes.log", "from an earlier run\n");
  openLogs("designate.log = passes.log\nverify.log = passes.log\n");
  EXPECT_TRUE(writeLogLine(DesignateLog, "designate 1"));
  EXPECT_TRUE(writeLogLine(VerifyLog, "verify 1"));
  EXPECT_TRUE(writeLogLine(DesignateLog, "designate 2"));
  EXPECT_EQ(read("passes.log"), "designate 1\nverify 1\ndesignate 2\n");
}

}  // namespace
}  // namespace tambrel
