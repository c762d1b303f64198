#include "tambrel/driver/proe_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>

#include "tambrel/driver/log.h"

namespace fs = std::filesystem;

// Defined in log_test.cc.
namespace tambrel::log_testing {
fs::path makeTempDirectory(std::string_view stem);
fs::path proeStdOutLog();
fs::path proeStdErrLog();
std::string logSettings(std::string_view options);
void writeFile(const fs::path& path, std::string_view content);
std::string readFile(const fs::path& path, std::uintmax_t from);
std::uintmax_t sizeOf(const fs::path& path);
}  // namespace tambrel::log_testing

namespace tambrel {
namespace {

using namespace log_testing;

// A working directory with its execute log and a session directory for the CAD system's
// output files. The CAD output logs are shared by the whole process; a test sees only the
// lines written to the logs since markLogs().
class ProEOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempDirectory("tambrel_proe_output_test");
    previous_ = fs::current_path();
    fs::current_path(dir_);
    writeFile(dir_ / "tambrel.ini", logSettings({}));
    ASSERT_TRUE(initLogFiles((dir_ / "tambrel.ini").string()));
    fs::create_directory(session_ = dir_ / "session");
    markLogs();
  }
  void TearDown() override {
    closeLogFiles();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  void markLogs() {
    outFrom_ = sizeOf(proeStdOutLog());
    errFrom_ = sizeOf(proeStdErrLog());
    executeFrom_ = sizeOf(dir_ / "execute.log");
  }
  std::string outLog() const { return readFile(proeStdOutLog(), outFrom_); }
  std::string errLog() const { return readFile(proeStdErrLog(), errFrom_); }
  std::string executeLog() const { return readFile(dir_ / "execute.log", executeFrom_); }

  std::string session() const { return session_.string(); }
  std::string stdOut() const { return session() + "/std.out"; }
  std::string stdErr() const { return session() + "/std.err"; }

  // logProEOutput on another thread, so that a call that waits on a FIFO fails the test
  // instead of hanging it: the FIFO then gets a partner and the call can end.
  bool logWithin(const fs::path& fifo = {}) {
    auto copying = std::async(std::launch::async, [this] { return logProEOutput(session()); });
    if (copying.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      const int partner = fifo.empty() ? -1 : ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      copying.wait();
      if (partner >= 0) ::close(partner);
      ADD_FAILURE() << "logProEOutput did not return";
    }
    return copying.get();
  }

  fs::path dir_;
  fs::path previous_;
  fs::path session_;
  std::uintmax_t outFrom_ = 0;
  std::uintmax_t errFrom_ = 0;
  std::uintmax_t executeFrom_ = 0;
};

constexpr std::string_view kPrefix = "Tambrel.logProEOutput...";

TEST_F(ProEOutputTest, MissingFilesGiveNoInformationAndAWarningEach) {
  EXPECT_FALSE(logProEOutput(session()));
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
  const std::string limit(kMaxOutputLineLength, 'x');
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
  for (const auto& c : cases) {
    writeFile(stdOut(), c.out);
    writeFile(stdErr(), c.err);
    markLogs();
    EXPECT_TRUE(logProEOutput(session())) << c.what;
    EXPECT_EQ(outLog(), c.outCopy) << c.what;
    EXPECT_EQ(errLog(), c.errCopy) << c.what;
  }
}

TEST_F(ProEOutputTest, StdOutThatCannotBeOpenedAsAFileIsWarnedAbout) {
  writeFile(stdErr(), "err\n");
  const struct {
    const char* what;
    bool (*make)(const std::string& path);
  } cases[] = {
      {"directory", [](const std::string& path) { return fs::create_directory(path); }},
      {"FIFO without writer", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.make(stdOut())) << c.what;
    markLogs();
    EXPECT_FALSE(logWithin(stdOut())) << c.what;
    EXPECT_EQ(outLog(), "") << c.what;
    EXPECT_EQ(errLog(), "err\n") << c.what;
    EXPECT_EQ(executeLog(), std::string(kPrefix) + "Logging Pro/E output file " + stdOut() + "\n" +
                                std::string(kPrefix) + "WARNING: Unable to open std.out log file, can't save log " +
                                stdOut() + "\n" + std::string(kPrefix) + "Logging Pro/E error file " + stdErr() +
                                "\n")
        << c.what;
    fs::remove(stdOut());
  }
}

TEST_F(ProEOutputTest, StdErrThatCannotBeOpenedAsAFileIsWarnedAbout) {
  writeFile(stdOut(), "out\n");
  fs::create_directory(stdErr());
  EXPECT_FALSE(logProEOutput(session()));
  EXPECT_EQ(outLog(), "out\n");
  EXPECT_EQ(errLog(), "");
  const std::string log = executeLog();
  const std::string warning = std::string(kPrefix) + "WARNING: ";
  const std::string announced = std::string(kPrefix) + "Logging Pro/E error file " + stdErr() + "\n";
  const std::size_t at = log.find(announced);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string rest = log.substr(at + announced.size());
  EXPECT_EQ(rest.rfind(warning, 0), 0u) << log;
  EXPECT_NE(rest.find(stdErr()), std::string::npos) << log;
  EXPECT_EQ(rest.find('\n'), rest.size() - 1) << log;  // one line, the last
}

}  // namespace
}  // namespace tambrel
