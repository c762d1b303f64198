// Version files held by symbolic links (POSIX: the Windows build's test platform makes none).
#include <gtest/gtest.h>

#include <filesystem>

#include "peers/xtop/version_files.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace xtop {
namespace {

namespace fs = std::filesystem;
using toolkit::testing::TempDir;

TEST(VersionFilesPosixTest, ADanglingLinkTakesItsNumber) {
  // A save must never pick a name that something already holds, not even a broken link.
  TempDir dir;
  dir.write("bolt.prt.2", "");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "bolt.prt.7");
  EXPECT_EQ(highestVersion(dir.path(), "bolt.prt"), 7);
}

}  // namespace
}  // namespace xtop
