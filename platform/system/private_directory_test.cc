// A run's private directory under the temporary directory, on either platform: fresh,
// distinct from any other, and removed with everything in it.
#include "platform/system/private_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/temp_path.h"

namespace {

namespace fs = std::filesystem;

TEST(PrivateDirectoryTest, IsFreshAndGoesWithItsContents) {
  std::string first, second;
  {
    const ktsys::PrivateDirectory one("kt-run-");
    const ktsys::PrivateDirectory two("kt-run-");
    ASSERT_TRUE(one.made()) << one.error().message;
    ASSERT_TRUE(two.made()) << two.error().message;
    first = one.path();
    second = two.path();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(ktsys::tempPath() + "kt-run-", 0), 0u) << first;
    EXPECT_TRUE(fs::is_directory(first));
    // What a program started there leaves: files and a subdirectory with a file.
    std::ofstream(first + "std.out") << "output";
    fs::create_directory(first + "sub");
    std::ofstream(first + "sub" + std::string(1, first.back()) + "trail.txt.1") << "trail";
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

}  // namespace
