/*
 * Tests getLatestIteratedFileName against real files. The fixture makes a fresh run directory with
 * an m subdirectory and opens the real execute log there. Each test creates empty model files in
 * m, then checks the name chosen, that a failure leaves the result untouched, and any warning line
 * read back from the log. Reading the log closes the log files, so it comes last in a test.
 */
#include "tambrel/driver/latest_iteration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tambrel/driver/log.h"
#include "tambrel/driver/log_testing.h"

namespace tambrel {
namespace {

namespace fs = std::filesystem;
using namespace log_testing;

// A directory of model files per test, and the real execute log in it (the facility is
// process-wide). Paths are this platform's own, with its separator.
class LatestIterationTest : public testing::Test {
 protected:
  // The log facility is process-wide, so each test reopens it on its own settings. The relative
  // names written here land in dir_ because the run directory is also the working directory.
  void SetUp() override {
    writeFile("tambrel.ini", logSettings());
    initLogFiles((dir_ / "tambrel.ini").string());
    fs::create_directory("m");
  }

  void createFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) std::ofstream(dir_ / "m" / name).close();
  }
  std::string model(const std::string& name) const { return (dir_ / "m" / name).string(); }
  // Closing first means any later write in the same test would go to the console fallback instead
  // of the file, so call this last.
  std::vector<std::string> executeLog() {
    closeLogFiles();
    std::ifstream in(dir_ / "execute.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // run_ is declared before dir_ so that dir_ can bind to its path, since members are initialised
  // in declaration order.
  RunDirectory run_{"tambrel_latest_iteration_"};
  const fs::path& dir_ = run_.path();
};

TEST_F(LatestIterationTest, PicksTheHighestIteration) {
  // In each case, entry is the path handed in and latest the file expected in m. For example,
  // entry a.prt.3 strips to stem a.prt, and files a.prt.1, a.prt.9 and a.prt.10 give highest 10,
  // so the result is a.prt.10: numbers are compared as numbers, not as text.
  const struct {
    const char* what;
    std::vector<std::string> files;
    const char* entry;
    const char* latest;  // in m/
  } cases[] = {
      {"numeric comparison", {"a.prt.1", "a.prt.9", "a.prt.10"}, "a.prt.3", "a.prt.10"},
      {"an uniterated entry", {"a.prt.1", "a.prt.9", "a.prt.10"}, "a.prt", "a.prt.10"},
      {"a neighbour never wins", {"a.prt.2", "a.prt.bak", "a.prt.10x"}, "a.prt", "a.prt.2"},
      {"other models do not count", {"a.prt.2", "a.prt2.7", "b.prt.8", "xa.prt.9", "A.PRT.9"}, "a.prt", "a.prt.2"},
      {"the stem alone and iterations", {"a.prt", "a.prt.4"}, "a.prt.1", "a.prt.4"},
      {"a one-character name", {"b", "b.3"}, "b", "b.3"},
      {"iteration 0 only", {"a.prt.0"}, "a.prt", "a.prt"},
  };
  for (const auto& c : cases) {
    // m is rebuilt for each case so that files from one case cannot match another case's stem.
    fs::remove_all(dir_ / "m");
    fs::create_directory(dir_ / "m");
    createFiles(c.files);
    std::string result = "unchanged";
    EXPECT_TRUE(Util::getLatestIteratedFileName(model(c.entry), result)) << c.what;
    EXPECT_EQ(result, model(c.latest)) << c.what;
  }
}

// a.prt.bak matches the stem but, as the expected result shows, adds no iteration, so the stem
// alone comes back. The warning goes to the execute log only, never to standard output.
TEST_F(LatestIterationTest, OnlyTheStemGivesTheStemAndAWarningLine) {
  createFiles({"a.prt", "a.prt.bak"});
  std::string result;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Util::getLatestIteratedFileName(model("a.prt.3"), result));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result, model("a.prt"));
  EXPECT_EQ(executeLog(), std::vector<std::string>{"WARNING: Util.getLatestIteratedFileName...found no iterations of " +
                                                   model("a.prt") + ", using uniterated file name."});
}

TEST_F(LatestIterationTest, FailsWithoutADirectoryOrAMatch) {
  createFiles({"a.prt.1", "a.prtx.2"});
  std::ofstream(dir_ / "a.prt.5").close();  // in the working directory: not looked at
  // "a.prt" and "a.prt.5" have no directory part. model("") and model(".1") strip to the directory
  // m itself, leaving no name to look for. b.prt and a.pr match nothing, since after "a.pr" comes
  // "t", not ".". The missing directory cannot be listed.
  for (const std::string& path :
       {std::string("a.prt"), std::string("a.prt.5"), model(""), model("b.prt"), model("a.pr"),
        (dir_ / "missing" / "a.prt").string(), model(".1")}) {
    std::string result = "unchanged";
    EXPECT_FALSE(Util::getLatestIteratedFileName(path, result)) << path;
    EXPECT_EQ(result, "unchanged") << path;
  }
  // No failure writes a warning line.
  EXPECT_TRUE(executeLog().empty());
}

TEST_F(LatestIterationTest, SearchesTheRootForAPathRightBelowIt) {
  // The directory part of such a path is the root without its separator ("" for "/tmp",
  // "C:" for "C:\work"), which names no directory or another one.
  const fs::path below = dir_.root_path() / *dir_.relative_path().begin();
  std::string result;
  EXPECT_TRUE(Util::getLatestIteratedFileName(below.string(), result)) << below;
  EXPECT_EQ(result, below.string());
}

}  // namespace
}  // namespace tambrel
