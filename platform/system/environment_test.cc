// The process's own environment: set, replaced, removed, and refused for a bad name.
#include "platform/system/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr const char* kName = "KT_ENVIRONMENT_TEST";

TEST(EnvironmentTest, SetsReplacesAndRemoves) {
  ASSERT_TRUE(ktsys::setEnvironmentVariable(kName, "first value"));
  EXPECT_STREQ(std::getenv(kName), "first value");
  ASSERT_TRUE(ktsys::setEnvironmentVariable(kName, ""));
  EXPECT_STREQ(std::getenv(kName), "");
  ktsys::removeEnvironmentVariable(kName);
  EXPECT_EQ(std::getenv(kName), nullptr);
  ktsys::removeEnvironmentVariable(kName);  // not there: nothing happens
  EXPECT_FALSE(ktsys::setEnvironmentVariable("KT=BAD", "x"));
  EXPECT_EQ(std::getenv("KT"), nullptr);
}

}  // namespace
