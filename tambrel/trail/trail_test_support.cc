/*
 * Gives each trail test a private directory tree and the file helpers the tests read results with.
 * SetUp makes a unique root under the system temp path, points TMPDIR at its tmp/ subdirectory,
 * and writes a settings file that places the execute, designate and verify logs in the root; it
 * then opens those logs. TearDown closes the logs, restores TMPDIR and removes the tree.
 */
#include "tambrel/trail/trail_test_support.h"

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tambrel/driver/log.h"

namespace tambrel::testing {

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> filesStartingWith(const std::string& directory, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code overload, a missing directory ends the loop at once instead of throwing,
  // so the result is empty.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void TrailTest::SetUp() {
  const char* tmpdir = std::getenv("TMPDIR");
  // Whether TMPDIR was set is kept apart from its value, so TearDown can unset it rather than set
  // it to an empty string.
  hadTmpdir_ = tmpdir != nullptr;
  if (hadTmpdir_) savedTmpdir_ = tmpdir;
  std::string pattern = (std::filesystem::temp_directory_path() / "kt_trail_test_XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern's own buffer becomes the root's
  // name.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  temp_ = root_ + "/tmp/";
  std::filesystem::create_directory(temp_);
  ::setenv("TMPDIR", temp_.c_str(), 1);
  iniPath_ = root_ + "/tambrel.ini";
  writeFile(iniPath_, "[Tambrel Options]\nexecute.log=" + root_ + "/execute.log\ndesignate.log=" + root_ +
                          "/designate.log\nverify.log=" + root_ +
                          "/verify.log\nstd.out.log=/dev/null\nstd.err.log=/dev/null\n");
  initLogFiles(iniPath_);
}

void TrailTest::TearDown() {
  closeLogFiles();
  if (hadTmpdir_) {
    ::setenv("TMPDIR", savedTmpdir_.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  std::error_code error;
  if (!root_.empty()) std::filesystem::remove_all(root_, error);
}

}  // namespace tambrel::testing
