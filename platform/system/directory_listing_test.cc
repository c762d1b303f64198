// Listing a directory through the layer, on either platform.
#include "platform/system/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/tests/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// Every entry of a listing with whether it is a regular file, sorted by name.
std::vector<std::pair<std::string, bool>> entriesOf(const std::string& directory) {
  // A listing that could not be opened yields no entries, so this returns an empty vector.
  ktsys::DirectoryListing listing(directory);
  std::vector<std::pair<std::string, bool>> entries;
  while (listing.next()) entries.emplace_back(std::string(listing.name()), listing.isRegularFile());
  // Sorting makes the comparison independent of the order the file system gives.
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(DirectoryListingTest, GivesEveryNameButTheDots) {
  const ktsys::testing::ScratchDirectory scratch("kt_listing_");
  const fs::path& dir = scratch.path();
  // ".hidden" shows that only "." and ".." are left out. "m.prt.10" sorts before "m.prt.2" because
  // names compare as strings.
  for (const char* name : {"m.prt", "m.prt.2", ".hidden", "m.prt.10"}) std::ofstream(dir / name) << "x";
  fs::create_directory(dir / "m.prt.3");
  fs::create_directory(dir / "empty");
  using Entries = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(entriesOf(dir.string()), (Entries{{".hidden", true},
                                               {"empty", false},
                                               {"m.prt", true},
                                               {"m.prt.10", true},
                                               {"m.prt.2", true},
                                               {"m.prt.3", false}}));
  // With a separator at its end as well.
  EXPECT_EQ(entriesOf(dir.string() + "/").size(), 6u);
  // An empty directory opens and lists nothing, unlike a name that cannot be opened at all.
  EXPECT_TRUE(entriesOf((dir / "empty").string()).empty());
  EXPECT_TRUE(ktsys::DirectoryListing((dir / "empty").string()).opened());
}

TEST(DirectoryListingTest, WhatIsNoDirectoryListsNothing) {
  const ktsys::testing::ScratchDirectory scratch("kt_listing_");
  std::ofstream(scratch.path() / "file") << "x";
  // An absent name, a regular file and an empty path each fail to open, so next() returns false at
  // once.
  for (const fs::path& path : {scratch.path() / "absent", scratch.path() / "file", fs::path()}) {
    ktsys::DirectoryListing listing(path.string());
    EXPECT_FALSE(listing.opened()) << path;
    EXPECT_FALSE(listing.next()) << path;
  }
}

}  // namespace
