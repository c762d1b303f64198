// What only POSIX has, for the logging, the text files and the newest-iteration rule: a
// FIFO is never waited on, a device is no text file, and the root directory is searched
// for a path right below it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <string_view>

#include "tambrel/driver/latest_iteration.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/log_testing.h"
#include "tambrel/driver/proe_output.h"
#include "tambrel/driver/text_file.h"

namespace tambrel {
namespace {

namespace fs = std::filesystem;
using namespace log_testing;

// Runs call on another thread; if it has not returned after a while (it waits on the FIFO
// at fifo), the FIFO gets a partner so that the thread can end, and the test fails.
template <typename Result>
Result returnsAtOnce(const std::function<Result()>& call, const fs::path& fifo) {
  auto running = std::async(std::launch::async, call);
  if (running.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int partner = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    running.wait();
    if (partner >= 0) ::close(partner);
    ADD_FAILURE() << "waited on the FIFO " << fifo;
  }
  return running.get();
}

class UtilPosixTest : public testing::Test {
 protected:
  // Writes tambrel.ini with the given option lines and opens the logs with it.
  bool openLogs(std::string_view options = {}) {
    writeFile(ini(), logSettings(options));
    return initLogFiles(ini().string());
  }
  fs::path ini() const { return dir_ / "tambrel.ini"; }
  fs::path fifo(const std::string& name) const {
    const fs::path path = dir_ / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
  }

  RunDirectory run_{"tambrel_util_posix_test_"};
  const fs::path& dir_ = run_.path();
};

TEST_F(UtilPosixTest, FifoAsLogFileDoesNotBlockAndFallsBackToTheConsole) {
  const fs::path verify = fifo("verify.fifo");
  EXPECT_TRUE(returnsAtOnce<bool>([&] { return openLogs("verify.log = verify.fifo\n"); }, verify));

  testing::internal::CaptureStdout();
  EXPECT_FALSE(writeLogLine(VerifyLog, "to the FIFO"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to write message to logging file: to the FIFO\n");
  EXPECT_TRUE(writeLogLine(ExecuteLog, "execute"));
  EXPECT_EQ(readFile("execute.log"), "execute\n");
}

TEST_F(UtilPosixTest, FifosAndDevicesAreNoTextFilesButCanBeOpened) {
  const fs::path pipe = fifo("pipe");
  for (const fs::path& path : {pipe, fs::path("/dev/null")}) {
    TextFile file;
    EXPECT_FALSE(returnsAtOnce<bool>([&] { return file.open(path.string()); }, pipe)) << path;
    EXPECT_FALSE(file.isOpen()) << path;
    EXPECT_TRUE(returnsAtOnce<bool>([&] { return isReadable(path.string()); }, pipe)) << path;
  }
}

TEST_F(UtilPosixTest, StdOutThatIsAFifoIsWarnedAbout) {
  openLogs();
  const fs::path session = dir_ / "session";
  fs::create_directory(session);
  writeFile(session / "std.err", "err\n");
  const fs::path stdOut = fifo("session/std.out");
  const std::uintmax_t outFrom = sizeOf(proeStdOutLog());
  const std::uintmax_t errFrom = sizeOf(proeStdErrLog());

  EXPECT_FALSE(returnsAtOnce<bool>([&] { return logProEOutput(session.string()); }, stdOut));
  EXPECT_EQ(readFile(proeStdOutLog(), outFrom), "");
  EXPECT_EQ(readFile(proeStdErrLog(), errFrom), "err\n");
  const std::string prefix = "Tambrel.logProEOutput...";
  EXPECT_EQ(readFile("execute.log"), prefix + "Logging Pro/E output file " + stdOut.string() + "\n" + prefix +
                                         "WARNING: Unable to open std.out log file, can't save log " +
                                         stdOut.string() + "\n" + prefix + "Logging Pro/E error file " +
                                         (session / "std.err").string() + "\n");
}

TEST_F(UtilPosixTest, SearchesTheRootForAPathRightBelowIt) {
  // The directory part of "/usr" is the empty text; the root is searched.
  ASSERT_TRUE(fs::is_directory("/usr"));
  openLogs();
  std::string result;
  EXPECT_TRUE(Util::getLatestIteratedFileName("/usr", result));
  EXPECT_EQ(result, "/usr");
}

}  // namespace
}  // namespace tambrel
