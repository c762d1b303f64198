// The process's own environment: set, replaced, removed, and refused for a bad name.
#include "platform/system/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr const char* kName = "KT_ENVIRONMENT_TEST";

TEST(EnvironmentTest, SetsReplacesAndRemoves) {
  ASSERT_TRUE(ktsys::setEnvironmentVariable(kName, "first value"));
  EXPECT_STREQ(std::getenv(kName), "first value");
  // An empty value: kept as such where the C runtime keeps empty variables (POSIX), read
  // as absent where it does not (Windows).
  ASSERT_TRUE(ktsys::setEnvironmentVariable(kName, ""));
  const char* empty = std::getenv(kName);
  EXPECT_TRUE(empty == nullptr || *empty == '\0');
  ktsys::removeEnvironmentVariable(kName);
  EXPECT_EQ(std::getenv(kName), nullptr);
  ktsys::removeEnvironmentVariable(kName);  // not there: nothing happens
  EXPECT_FALSE(ktsys::setEnvironmentVariable("KT=BAD", "x"));
  EXPECT_EQ(std::getenv("KT"), nullptr);
}

}  // namespace
