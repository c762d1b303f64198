// A run's private directory on POSIX: under $TMPDIR, owner only, and what a link inside
// names is left alone when the directory goes.
#include "platform/system/private_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each case points TMPDIR at a fresh directory of its own, so whatever PrivateDirectory makes
// lands there and can be counted; the old value is put back afterwards.
class PrivateDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset TMPDIR is remembered as no value at all, so TearDown unsets it rather than setting
    // it empty.
    if (const char* value = std::getenv("TMPDIR")) saved_ = value;
    std::string pattern = fs::temp_directory_path() / "kt_private_dir_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("TMPDIR", root_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    // Removes the root and anything a failed case left in it.
    fs::remove_all(root_);
  }
  std::optional<std::string> saved_;
  fs::path root_;
};

TEST_F(PrivateDirectoryTest, IsOwnerOnlyAndLeavesWhatALinkInsideNames) {
  const fs::path outside = root_ / "victim.txt";
  std::ofstream(outside) << "keep";
  std::string made;
  {
    const ktsys::PrivateDirectory directory("run-");
    ASSERT_TRUE(directory.made()) << directory.error().message;
    made = directory.path();
    // rfind from position 0 returns 0 only when the path starts with that prefix.
    EXPECT_EQ(made.rfind(root_.string() + "/run-", 0), 0u) << made;
    struct stat status {};
    ASSERT_EQ(::stat(made.c_str(), &status), 0);
    // Only the permission bits count: for example, st_mode 040700 masked with 07777 gives 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, ::getuid());
    // A link to a file outside, as a program started there might leave.
    fs::create_symlink(outside, made + "std.err");
  }
  // made ends with '/', so symlink_status looks at the directory itself, which the destructor must
  // have removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
  std::ifstream in(outside);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
  // With the run directory gone and the linked file kept, exactly one entry is left in the root.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "only the victim is left";
}

TEST_F(PrivateDirectoryTest, ATemporaryDirectoryThatIsNotThereIsReported) {
  ::setenv("TMPDIR", (root_ / "absent").c_str(), 1);
  const ktsys::PrivateDirectory directory("run-");
  EXPECT_FALSE(directory.made());
  EXPECT_TRUE(directory.path().empty());
  // mkdtemp fails with ENOENT because the parent is missing, and the message names the pattern it
  // tried.
  EXPECT_EQ(directory.error().code, ENOENT);
  EXPECT_THAT(directory.error().message, ::testing::HasSubstr((root_ / "absent" / "run-").string()));
}

}  // namespace
