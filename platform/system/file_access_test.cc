// Opening files through the layer, on either platform: what reads, what is created or
// emptied, and what is refused.
#include "platform/system/file_access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/tests/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using ktsys::testing::readFile;

// Each test gets its own scratch directory. dir_ is declared after scratch_, so it binds to an
// object that is already constructed.
class FileAccessTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  ktsys::testing::ScratchDirectory scratch_{"kt_file_access_"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(FileAccessTest, ReadsRegularFilesOnly) {
  // Written in binary, so that "\r\n" reaches the file unchanged and the read can show it comes
  // back untranslated.
  std::ofstream(path("text.txt"), std::ios::binary) << "first\r\nsecond\n";
  EXPECT_TRUE(ktsys::canOpenForReading(path("text.txt")));
  EXPECT_FALSE(ktsys::canOpenForReading(path("absent.txt")));
  EXPECT_FALSE(ktsys::canOpenForReading(""));
  EXPECT_TRUE(ktsys::canOpenForReading(dir_.string())) << "a directory, whatever it is";
  std::FILE* file = ktsys::openRegularFileForReading(path("text.txt"));
  ASSERT_NE(file, nullptr);
  std::string content(64, '\0');
  content.resize(std::fread(content.data(), 1, content.size(), file));
  std::fclose(file);
  EXPECT_EQ(content, "first\r\nsecond\n") << "read as it is, line ends included";
  EXPECT_EQ(ktsys::openRegularFileForReading(dir_.string()), nullptr) << "a directory";
  EXPECT_EQ(ktsys::openRegularFileForReading(path("absent.txt")), nullptr);
}

TEST_F(FileAccessTest, CreatesOrEmptiesForWriting) {
  std::ofstream(path("log.txt")) << "old content\n";
  // Both streams empty the file before either writes, so the old content is gone.
  std::FILE* one = ktsys::createForAppending(path("log.txt"));
  std::FILE* two = ktsys::createForAppending(path("log.txt"));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // Two streams on one file add to each other's lines.
  std::fputs("from one\n", one);
  // Each flush puts a line at the file's current end, so the lines interleave in the order written
  // rather than overwriting each other.
  std::fflush(one);
  std::fputs("from two\n", two);
  std::fflush(two);
  std::fputs("one again\n", one);
  std::fclose(one);
  std::fclose(two);
  EXPECT_EQ(readFile(path("log.txt")), "from one\nfrom two\none again\n");

  // Longer than what is written next, to show the file is emptied rather than overwritten in
  // place.
  std::ofstream(path("trail.txt")) << "a longer old content\n";
  std::FILE* own = ktsys::createOwnFileNoFollow(path("trail.txt"));
  ASSERT_NE(own, nullptr);
  std::fputs("block\n", own);
  // The return of fclose checks that the buffered write reached the file.
  EXPECT_EQ(std::fclose(own), 0);
  EXPECT_EQ(readFile(path("trail.txt")), "block\n");
  // A missing parent directory makes creation fail.
  EXPECT_EQ(ktsys::createOwnFileNoFollow(path("missing/trail.txt")), nullptr);
  EXPECT_EQ(ktsys::createForAppending(""), nullptr);
}

}  // namespace
