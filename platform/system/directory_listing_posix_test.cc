// Listing a directory on POSIX: a link counts as what it names.
#include "platform/system/directory_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/tests/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

TEST(DirectoryListingPosixTest, ALinkIsARegularFileWhenWhatItNamesIsOne) {
  const ktsys::testing::ScratchDirectory scratch("kt_listing_posix_");
  const fs::path& dir = scratch.path();
  std::ofstream(dir / "m.prt.2") << "x";
  // A directory named like a model file, which must not count as regular.
  fs::create_directory(dir / "m.prt.40");
  // A link to the regular file, and a link to the directory, each count as what they name.
  fs::create_symlink(dir / "m.prt.2", dir / "m.prt.7");
  fs::create_symlink(dir / "m.prt.40", dir / "m.prt.41");
  // A dangling link: following it with fstatat fails, so it is not regular.
  fs::create_symlink(dir / "absent", dir / "m.prt.42");
  // A FIFO is not regular. Looking it up by name does not open it, so the test cannot hang on it.
  ASSERT_EQ(::mkfifo((dir / "m.prt.43").c_str(), 0600), 0);

  ktsys::DirectoryListing listing(dir.string());
  std::vector<std::pair<std::string, bool>> entries;
  while (listing.next()) entries.emplace_back(std::string(listing.name()), listing.isRegularFile());
  // Sorted because the listing follows the file system's order.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{{"m.prt.2", true},
                                                                 {"m.prt.40", false},
                                                                 {"m.prt.41", false},
                                                                 {"m.prt.42", false},
                                                                 {"m.prt.43", false},
                                                                 {"m.prt.7", true}}));
}

}  // namespace
