// Files through the layer, on either platform: creating, reading at offsets, appending,
// putting a written file in place of another, and what each refuses.
#include "platform/system/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/file_names.h"
#include "platform/system/file_status.h"
#include "platform/system/tests/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using ktsys::File;
using ktsys::FileKind;
using ktsys::FileStatus;
using ktsys::testing::readFile;

class FileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& content) const {
    // Binary mode so the content lands byte for byte, CR LF included, on either platform.
    std::ofstream(path(name), std::ios::binary) << content;
  }

  ktsys::testing::ScratchDirectory scratch_{"kt_file_"};
  const fs::path& dir_ = scratch_.path();
};

// Bytes a text-mode layer would change: line ends, a NUL, a byte above 127.
const std::string kBinary = std::string("line one\r\nline two\n\0\xff end", 25);

TEST_F(FileTest, CreateNewRefusesATakenName) {
  File file = File::createNew(path("new.prt"));
  ASSERT_TRUE(file.isOpen()) << file.error().message;
  // A SystemError converts to true when it holds an error, so EXPECT_FALSE is how each call's
  // success is checked.
  EXPECT_FALSE(file.write(kBinary));
  EXPECT_FALSE(file.syncToDisk());
  EXPECT_FALSE(file.close());
  // close gives up the handle before the system call, so the File counts as closed afterwards.
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(readFile(path("new.prt")), kBinary);

  const File again = File::createNew(path("new.prt"));
  EXPECT_FALSE(again.isOpen());
  // isNameTaken tells a taken name apart from other failures, such as the missing directory below.
  EXPECT_TRUE(ktsys::isNameTaken(again.error())) << again.error().message;
  EXPECT_EQ(readFile(path("new.prt")), kBinary) << "left as it was";

  // A missing parent directory fails too, with an error that isNameTaken does not count as a taken
  // name.
  const File nowhere = File::createNew(path("missing/new.prt"));
  EXPECT_FALSE(nowhere.isOpen());
  EXPECT_TRUE(nowhere.error());
  EXPECT_FALSE(ktsys::isNameTaken(nowhere.error()));
}

// Reads at an offset leave the position of sequential reads alone.
TEST_F(FileTest, ReadsAtOffsetsAndInSequence) {
  put("m.prt", kBinary);
  File file = File::openForReading(path("m.prt"));
  ASSERT_TRUE(file.isOpen()) << file.error().message;
  FileStatus status;
  ASSERT_FALSE(file.status(status));
  EXPECT_EQ(status.kind, FileKind::kRegular);
  EXPECT_EQ(status.size, kBinary.size());

  char first[4];
  std::size_t got = 0;
  // Four bytes are read in sequence first, so the offset reads below can be shown not to move that
  // position.
  ASSERT_FALSE(file.read(first, sizeof first, got));
  EXPECT_EQ(std::string(first, got), kBinary.substr(0, 4));
  // kBinary is 25 bytes: from offset 20 only 5 of the 100 asked for exist, and at offset 25 or
  // 1000 the read ends at once with 0 bytes and no error.
  const struct {
    std::uint64_t offset;
    std::size_t size;
    std::string expected;
  } cases[] = {
      {0, kBinary.size(), kBinary},
      {8, 4, kBinary.substr(8, 4)},
      {20, 100, kBinary.substr(20)},  // fewer where the file ends
      {kBinary.size(), 10, ""},
      {1000, 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    // Filled with '?' so only the got bytes that were read are compared.
    std::string block(c.size, '?');
    ASSERT_FALSE(file.readAt(c.offset, block.data(), block.size(), got));
    EXPECT_EQ(block.substr(0, got), c.expected);
  }
  std::string rest(100, '?');
  // Picks up at byte 4, so the 21 remaining bytes come back.
  ASSERT_FALSE(file.read(rest.data(), rest.size(), got));
  EXPECT_EQ(rest.substr(0, got), kBinary.substr(4)) << "sequential reading goes on after the first four bytes";
  // At the end a read succeeds with 0 bytes rather than failing.
  ASSERT_FALSE(file.read(rest.data(), rest.size(), got));
  EXPECT_EQ(got, 0u) << "the end";
}

TEST_F(FileTest, CreateOrEmptyStartsAfresh) {
  put("m.prt", "an older and longer content");
  // The older content is longer than "new": it must be cut away, not just written over at its
  // start.
  File file = File::createOrEmpty(path("m.prt"), 0644);
  ASSERT_TRUE(file.isOpen()) << file.error().message;
  EXPECT_FALSE(file.write("new"));
  EXPECT_FALSE(file.close());
  EXPECT_EQ(readFile(path("m.prt")), "new");
  File created = File::createOrEmpty(path("other.prt"), 0644);
  EXPECT_TRUE(created.isOpen()) << created.error().message;
  // No directory is made on the way, so a missing parent fails.
  EXPECT_FALSE(File::createOrEmpty(path("missing/m.prt"), 0644).isOpen());
}

TEST_F(FileTest, AppendingKeepsWhatWasThereAndAddsAtTheEnd) {
  put("watch.log", "earlier\n");
  // Two handles on one file: each write goes to the current end, so "one\n" lands at byte 8 and
  // "two\n" at 12, where a plain position would have started both at 0 over "earlier\n".
  File one = File::openForAppending(path("watch.log"), 0600);
  File two = File::openForAppending(path("watch.log"), 0600);
  ASSERT_TRUE(one.isOpen()) << one.error().message;
  ASSERT_TRUE(two.isOpen()) << two.error().message;
  EXPECT_FALSE(one.write("one\n"));
  EXPECT_FALSE(two.write("two\n"));
  EXPECT_FALSE(one.write("one again\n"));
  EXPECT_EQ(readFile(path("watch.log")), "earlier\none\ntwo\none again\n") << "each line there at once";

  // A missing file is created, with nothing before the first line.
  File fresh = File::openForAppending(path("new.log"), 0600);
  ASSERT_TRUE(fresh.isOpen()) << fresh.error().message;
  EXPECT_FALSE(fresh.write("first\n"));
  EXPECT_EQ(readFile(path("new.log")), "first\n");
  EXPECT_FALSE(File::openForAppending(path("missing/new.log"), 0600).isOpen());
}

TEST_F(FileTest, UniqueFilesGetFreshNamesAfterTheirPrefix) {
  const std::string prefix = path("report.csv.");
  std::string first, second;
  // Two calls with one prefix must draw different names, each starting with the prefix and longer
  // than it.
  File one = File::createUnique(prefix, first);
  File two = File::createUnique(prefix, second);
  ASSERT_TRUE(one.isOpen()) << one.error().message;
  ASSERT_TRUE(two.isOpen()) << two.error().message;
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_GT(name.size(), prefix.size()) << name;
    EXPECT_TRUE(fs::is_regular_file(name)) << name;
  }
  std::string unused;
  // path is only written on success; here the parent is missing and an error comes back.
  const File nowhere = File::createUnique(path("missing/report.csv."), unused);
  EXPECT_FALSE(nowhere.isOpen());
  EXPECT_TRUE(nowhere.error());
}

// How a report is started: written under a fresh name, put in place while still open,
// then written on as a stream.
TEST_F(FileTest, AFileStillOpenReplacesAnotherAndGoesOnAsAStream) {
  put("report.csv", "the old report\n");
  std::string temporary;
  File file = File::createUnique(path("report.csv."), temporary);
  ASSERT_TRUE(file.isOpen()) << file.error().message;
  ASSERT_FALSE(file.write("header\r\n"));
  // intoStream hands the handle to a C stream; fdopen with "w" does not truncate, so the header
  // already written stays.
  std::FILE* stream = file.intoStream("w");
  ASSERT_NE(stream, nullptr) << file.error().message;
  EXPECT_FALSE(file.isOpen()) << "the stream owns it now";
  // The rename works on the open file: on Windows every handle here shares delete access, and the
  // stream keeps writing to the file under its new name.
  EXPECT_FALSE(ktsys::replaceFile(temporary, path("report.csv")));
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_GE(std::fputs("row\r\n", stream), 0);
  // fclose flushes the row and closes the descriptor the stream now owns.
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(readFile(path("report.csv")), "header\r\nrow\r\n");
}

TEST_F(FileTest, RenamingWithoutReplacingLeavesATakenNameAlone) {
  put("m.prt.writing", "new");
  put("m.prt.3", "saved before");
  // Fails because m.prt.3 exists, and neither file is touched.
  const ktsys::SystemError taken = ktsys::renameWithoutReplacing(path("m.prt.writing"), path("m.prt.3"));
  EXPECT_TRUE(taken);
  EXPECT_EQ(readFile(path("m.prt.3")), "saved before");
  EXPECT_EQ(readFile(path("m.prt.writing")), "new");

  // A free name: the file moves and m.prt.writing no longer exists.
  EXPECT_FALSE(ktsys::renameWithoutReplacing(path("m.prt.writing"), path("m.prt.4")));
  EXPECT_EQ(readFile(path("m.prt.4")), "new");
  EXPECT_FALSE(fs::exists(path("m.prt.writing")));
  // A missing source fails as well.
  EXPECT_TRUE(ktsys::renameWithoutReplacing(path("absent"), path("m.prt.5")));
}

TEST_F(FileTest, RemovesAFileAndSaysWhenThereIsNone) {
  put("m.prt", "x");
  EXPECT_FALSE(ktsys::removeFile(path("m.prt")));
  EXPECT_FALSE(fs::exists(path("m.prt")));
  // A second removal fails, and its message names the path.
  const ktsys::SystemError gone = ktsys::removeFile(path("m.prt"));
  EXPECT_TRUE(gone);
  EXPECT_NE(gone.message.find(path("m.prt")), std::string::npos) << gone.message;
}

TEST_F(FileTest, StatusOfNamesAndTheOwnersWriteBit) {
  put("m.prt", kBinary);
  fs::create_directory(path("folder"));
  // No entry and an empty path both give no status rather than an error.
  EXPECT_FALSE(ktsys::linkStatus(path("absent")));
  EXPECT_FALSE(ktsys::linkStatus(""));
  ASSERT_TRUE(ktsys::linkStatus(path("folder")));
  EXPECT_EQ(ktsys::linkStatus(path("folder"))->kind, FileKind::kDirectory);
  const std::optional<FileStatus> file = ktsys::linkStatus(path("m.prt"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, FileKind::kRegular);
  EXPECT_EQ(file->size, kBinary.size());
  // Only the owner's write bit is compared, since Windows keeps no other: it reads 0666 or 0444
  // there.
  EXPECT_NE(file->permissions & ktsys::kOwnerWrite, 0u);

  // By name and on the open file: the mark comes and goes.
  EXPECT_FALSE(ktsys::setPermissions(path("m.prt"), file->permissions & ~ktsys::kOwnerWrite));
  EXPECT_EQ(ktsys::linkStatus(path("m.prt"))->permissions & ktsys::kOwnerWrite, 0u);
  EXPECT_FALSE(ktsys::setPermissions(path("m.prt"), file->permissions));
  EXPECT_NE(ktsys::linkStatus(path("m.prt"))->permissions & ktsys::kOwnerWrite, 0u);
  // A name that does not exist is an error, not ignored.
  EXPECT_TRUE(ktsys::setPermissions(path("absent"), 0644));

  File open = File::createNew(path("new.prt"));
  ASSERT_TRUE(open.isOpen()) << open.error().message;
  // The same through the open handle: 0444 clears the owner's write bit and 0644 sets it again,
  // while the file stays open for writing.
  EXPECT_FALSE(open.setPermissions(0444));
  FileStatus status;
  ASSERT_FALSE(open.status(status));
  EXPECT_EQ(status.permissions & ktsys::kOwnerWrite, 0u);
  EXPECT_FALSE(open.setPermissions(0644));
  ASSERT_FALSE(open.status(status));
  EXPECT_NE(status.permissions & ktsys::kOwnerWrite, 0u);
}

TEST_F(FileTest, OpeningForReadingTakesWhateverIsThere) {
  fs::create_directory(path("folder"));
  // A directory opens for reading too; status() tells what was opened.
  File folder = File::openForReading(path("folder"));
  ASSERT_TRUE(folder.isOpen()) << folder.error().message;
  FileStatus status;
  ASSERT_FALSE(folder.status(status));
  EXPECT_EQ(status.kind, FileKind::kDirectory);

  const File absent = File::openForReading(path("absent.prt"));
  EXPECT_FALSE(absent.isOpen());
  EXPECT_NE(absent.error().message.find(path("absent.prt")), std::string::npos) << absent.error().message;
  // The platform's reason, fit to stand inside a sentence, and another for another error.
  const std::string reason = ktsys::errorText(absent.error().code);
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
  EXPECT_NE(reason.back(), '.') << reason;
  put("taken", "x");
  const File taken = File::createNew(path("taken"));
  ASSERT_TRUE(ktsys::isNameTaken(taken.error())) << taken.error().message;
  EXPECT_NE(ktsys::errorText(taken.error().code), reason);
}

}  // namespace
