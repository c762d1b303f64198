// Splitting the paths a client names models by.
#include "karvo/model/model_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/native_path.h"

namespace karvo {
namespace {

using common::testing::nativePath;

TEST(ModelPathsTest, SplitsAtTheLastSeparatorKeepingARoot) {
  // A root of this platform as std::filesystem writes it: "/", or a drive such as "C:\".
  const std::string root = std::filesystem::temp_directory_path().root_path().string();
  const struct {
    std::string path;
    std::optional<PathParts> parts;
  } cases[] = {
      {nativePath("/m/sub/bracket.prt.3"), PathParts{nativePath("/m/sub"), "bracket.prt.3"}},
      {nativePath("m/bracket.prt"), PathParts{"m", "bracket.prt"}},
      {nativePath("/m/"), PathParts{nativePath("/m"), ""}},
      {root + "bracket.prt", PathParts{root, "bracket.prt"}},
      {root, PathParts{root, ""}},
      {"bracket.prt", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<PathParts> parts = splitPath(c.path);
    ASSERT_EQ(parts.has_value(), c.parts.has_value()) << c.path;
    if (!parts) continue;
    EXPECT_EQ(parts->directory, c.parts->directory) << c.path;
    EXPECT_EQ(parts->fileName, c.parts->fileName) << c.path;
  }
}

}  // namespace
}  // namespace karvo
