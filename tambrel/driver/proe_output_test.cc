/*
 * Tests logProEOutput by writing std.out and std.err into a session directory. It then compares
 * the bytes added to the two CAD output logs and to the execute log. Each test runs in its own
 * working directory, whose tambrel.ini names the shared output logs. markLogs records the current
 * log sizes, and outLog, errLog and executeLog read only what lies past them. A test that calls
 * logProEOutput more than once calls markLogs again in between.
 */
#include "tambrel/driver/proe_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tambrel/driver/log.h"
#include "tambrel/driver/log_testing.h"

namespace fs = std::filesystem;

namespace tambrel {
namespace {

using namespace log_testing;

// A working directory with its execute log and a session directory for the CAD system's
// output files. The CAD output logs are shared by the whole process; a test sees only the
// lines written to the logs since markLogs().
class ProEOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "tambrel.ini", logSettings());
    // initLogFiles reads the ini just written into the run directory, which is the working
    // directory. If it fails, ASSERT_TRUE ends SetUp and the test.
    ASSERT_TRUE(initLogFiles((dir_ / "tambrel.ini").string()));
    fs::create_directory(session_ = dir_ / "session");
    markLogs();
  }

  // Offsets are used instead of contents because the output logs keep growing across tests.
  // execute.log may not exist yet, which sizeOf reads as 0.
  void markLogs() {
    outFrom_ = sizeOf(proeStdOutLog());
    errFrom_ = sizeOf(proeStdErrLog());
    executeFrom_ = sizeOf(dir_ / "execute.log");
  }
  std::string outLog() const { return readFile(proeStdOutLog(), outFrom_); }
  std::string errLog() const { return readFile(proeStdErrLog(), errFrom_); }
  std::string executeLog() const { return readFile(dir_ / "execute.log", executeFrom_); }

  std::string session() const { return session_.string(); }
  std::string stdOut() const { return (session_ / "std.out").string(); }
  std::string stdErr() const { return (session_ / "std.err").string(); }

  // Declared before dir_, so run_ is built first and dir_ binds to a path that already exists. It
  // is destroyed last, after the other members.
  RunDirectory run_{"tambrel_proe_output_test_"};
  const fs::path& dir_ = run_.path();
  fs::path session_;
  std::uintmax_t outFrom_ = 0;
  std::uintmax_t errFrom_ = 0;
  std::uintmax_t executeFrom_ = 0;
};

constexpr std::string_view kPrefix = "Tambrel.logProEOutput...";

TEST_F(ProEOutputTest, MissingFilesGiveNoInformationAndAWarningEach) {
  EXPECT_FALSE(logProEOutput(session()));
  // Each missing file gives "No information." followed by a blank line in its own log.
  EXPECT_EQ(outLog(), "No information.\n\n");
  EXPECT_EQ(errLog(), "No information.\n\n");
  EXPECT_EQ(executeLog(), std::string(kPrefix) + "WARNING: Unable to find Pro/E std.out file (" + stdOut() +
                              "), unable to save log.\n" + std::string(kPrefix) +
                              "WARNING: Unable to find Pro/E std.err file (" + stdErr() + "), unable to save log.\n");
}

TEST_F(ProEOutputTest, OneMissingFileMakesTheResultFalse) {
  writeFile(stdErr(), "error line\n");
  EXPECT_FALSE(logProEOutput(session()));
  EXPECT_EQ(outLog(), "No information.\n\n");
  EXPECT_EQ(errLog(), "error line\n");
  EXPECT_EQ(executeLog(), std::string(kPrefix) + "WARNING: Unable to find Pro/E std.out file (" + stdOut() +
                              "), unable to save log.\n" + std::string(kPrefix) + "Logging Pro/E error file " +
                              stdErr() + "\n");

  // Swaps which file is missing. markLogs makes the second half see only its own output.
  fs::remove(stdErr());
  writeFile(stdOut(), "output line\n");
  markLogs();
  EXPECT_FALSE(logProEOutput(session()));
  EXPECT_EQ(outLog(), "output line\n");
  EXPECT_EQ(errLog(), "No information.\n\n");
  EXPECT_EQ(executeLog(), std::string(kPrefix) + "Logging Pro/E output file " + stdOut() + "\n" +
                              std::string(kPrefix) + "WARNING: Unable to find Pro/E std.err file (" + stdErr() +
                              "), unable to save log.\n");
}

TEST_F(ProEOutputTest, AnnouncesBothCopiesInTheExecuteLog) {
  writeFile(stdOut(), "out\n");
  writeFile(stdErr(), "err\n");
  EXPECT_TRUE(logProEOutput(session()));
  EXPECT_EQ(executeLog(), std::string(kPrefix) + "Logging Pro/E output file " + stdOut() + "\n" +
                              std::string(kPrefix) + "Logging Pro/E error file " + stdErr() + "\n");
}

TEST_F(ProEOutputTest, CopiesExactlyTheLinesOfEachFile) {
  // Exactly kMaxOutputLineLength characters, the longest line that is copied whole.
  const std::string limit(kMaxOutputLineLength, 'x');
  // Each case lists both file contents and what each log should gain. CRLF comes out as LF, a last
  // line gains a line break, and "%s" comes through as plain text. A line over the limit keeps its
  // first 8191 characters and ends that file's copy, while the other file is still copied whole.
  const struct {
    const char* what;
    std::string out, err;
    std::string outCopy, errCopy;
  } cases[] = {
      {"final line break", "first\n\nthird %s\n", "one\n", "first\n\nthird %s\n", "one\n"},
      {"no final line break, CRLF", "a\r\nb", "c\r\n\r\nd", "a\nb\n", "c\n\nd\n"},
      {"empty files", "", "", "", ""},
      {"one empty line", "\n", "\r\n", "\n", "\n"},
      {"line at the limit", limit + "\nnext\n", limit, limit + "\nnext\n", limit + "\n"},
      {"line over the limit ends that copy only", limit + "yz\nnext\n", "after\nmore\n", limit + "\n",
       "after\nmore\n"},
      {"long line without break", std::string(100000, 'y'), "e", std::string(kMaxOutputLineLength, 'y') + "\n",
       "e\n"},
  };
  // Each case overwrites both files and marks the logs again, so each check sees only that case's
  // lines.
  for (const auto& c : cases) {
    writeFile(stdOut(), c.out);
    writeFile(stdErr(), c.err);
    markLogs();
    EXPECT_TRUE(logProEOutput(session())) << c.what;
    EXPECT_EQ(outLog(), c.outCopy) << c.what;
    EXPECT_EQ(errLog(), c.errCopy) << c.what;
  }
}

// A FIFO there: util_posix_test.cc.
TEST_F(ProEOutputTest, StdOutThatIsADirectoryIsWarnedAbout) {
  writeFile(stdErr(), "err\n");
  // A directory at std.out passes the readability check but cannot be opened as a TextFile. The
  // copy is announced and then warned about, and the out log gains nothing, not even "No
  // information.".
  ASSERT_TRUE(fs::create_directory(stdOut()));
  EXPECT_FALSE(logProEOutput(session()));
  EXPECT_EQ(outLog(), "");
  EXPECT_EQ(errLog(), "err\n");
  EXPECT_EQ(executeLog(), std::string(kPrefix) + "Logging Pro/E output file " + stdOut() + "\n" +
                              std::string(kPrefix) + "WARNING: Unable to open std.out log file, can't save log " +
                              stdOut() + "\n" + std::string(kPrefix) + "Logging Pro/E error file " + stdErr() + "\n");
}

TEST_F(ProEOutputTest, StdErrThatCannotBeOpenedAsAFileIsWarnedAbout) {
  writeFile(stdOut(), "out\n");
  fs::create_directory(stdErr());
  EXPECT_FALSE(logProEOutput(session()));
  EXPECT_EQ(outLog(), "out\n");
  EXPECT_EQ(errLog(), "");
  // Only the shape of the warning is checked: after the announcement comes one line that starts
  // with the warning prefix and names std.err.
  const std::string log = executeLog();
  const std::string warning = std::string(kPrefix) + "WARNING: ";
  const std::string announced = std::string(kPrefix) + "Logging Pro/E error file " + stdErr() + "\n";
  const std::size_t at = log.find(announced);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string rest = log.substr(at + announced.size());
  // rfind at position 0 returns 0 only when rest begins with the warning prefix.
  EXPECT_EQ(rest.rfind(warning, 0), 0u) << log;
  EXPECT_NE(rest.find(stdErr()), std::string::npos) << log;
  EXPECT_EQ(rest.find('\n'), rest.size() - 1) << log;  // one line, the last
}

}  // namespace
}  // namespace tambrel
