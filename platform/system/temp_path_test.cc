// The temporary directory: $TMPDIR or /tmp, with one trailing separator.
#include "platform/system/temp_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace {

// Saves TMPDIR before each test and restores or unsets it afterwards, since the cases below change
// this process's environment.
class TempPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("TMPDIR")) saved_ = value;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  // Empty when TMPDIR was unset at the start, which TearDown turns back into unsetenv.
  std::optional<std::string> saved_;
};

TEST_F(TempPathTest, EndsWithOneSeparator) {
  struct Case {
    std::optional<std::string> tmpdir;
    std::string path;
  };
  // Unset and empty both fall back to /tmp. Repeated trailing slashes collapse to one. "/" is
  // stripped to empty and then gains a single slash again.
  const Case cases[] = {
      {std::nullopt, "/tmp/"}, {"", "/tmp/"},           {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"},
      {"/var/tmp//", "/var/tmp/"}, {"/", "/"}, {"rel/dir", "rel/dir/"},
  };
  for (const Case& c : cases) {
    if (c.tmpdir) {
      ::setenv("TMPDIR", c.tmpdir->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(ktsys::tempPath(), c.path) << c.tmpdir.value_or("(unset)");
  }
}

}  // namespace
