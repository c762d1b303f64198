// What the trail tests share: a private directory tree with its own TMPDIR and verify
// log, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tambrel::testing {

void writeFile(const std::string& path, const std::string& text);
// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// The lines of a file, without their line breaks.
std::vector<std::string> readLines(const std::string& path);
// The directory's file names that start with prefix, sorted.
std::vector<std::string> filesStartingWith(const std::string& directory, const std::string& prefix);

// A fresh directory tree per test: root_ (removed afterwards), temp_ (the replay
// directory the tests hand over, and TMPDIR during the test, ending with '/'), and the
// logs of tambrel in root_ (std.out/std.err copies go nowhere).
class TrailTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the trail modules wrote to the verify log so far.
  std::string verifyLog() const { return readFile(root_ + "/verify.log"); }
  std::vector<std::string> verifyLogLines() const { return readLines(root_ + "/verify.log"); }

  std::string root_;
  std::string temp_;
  std::string iniPath_;

 private:
  std::string savedTmpdir_;
  bool hadTmpdir_ = false;
};

}  // namespace tambrel::testing
