// Files through the layer on POSIX: the permission bits each way of creating gives, links
// never followed where they must not be, and a FIFO that is never waited on.
#include "platform/system/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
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

class FilePosixTest : public ::testing::Test {
 protected:
  // The umask is process-wide, so each test fixes it at 022, making a requested 0666 come out as
  // 0644, and TearDown puts back whatever mask was there before.
  void SetUp() override { mask_ = ::umask(022); }
  void TearDown() override { ::umask(mask_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  // Uses lstat, so a link reports its own mode; masking with 07777 keeps the set-id and sticky
  // bits and drops the file type, and a failed lstat fails the test and yields 0.
  unsigned mode(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(::lstat(path(name).c_str(), &status), 0) << name;
    return status.st_mode & 07777;
  }

  ktsys::testing::ScratchDirectory scratch_{"kt_file_posix_"};
  const fs::path& dir_ = scratch_.path();
  mode_t mask_ = 0;
};

TEST_F(FilePosixTest, NewFilesGetTheirModeLessTheUmask) {
  put("kept.log", "x");
  ::chmod(path("kept.log").c_str(), 0640);
  // Expected modes after the 022 umask: createNew's 0666 becomes 0644, an own 0600 has no bit of
  // 022 and stays, and appending to kept.log keeps its 0640 since a mode applies only on creation.
  const struct {
    const char* what;
    std::function<File()> create;
    const char* name;
    unsigned mode;
  } cases[] = {
      {"new, as fopen makes them", [&] { return File::createNew(path("new.prt")); }, "new.prt", 0644},
      {"created or emptied", [&] { return File::createOrEmpty(path("m.prt.writing"), 0666); }, "m.prt.writing", 0644},
      {"created or emptied, own", [&] { return File::createOrEmpty(path("own.prt"), 0600); }, "own.prt", 0600},
      {"appended to, made", [&] { return File::openForAppending(path("watchdog.log"), 0600); }, "watchdog.log", 0600},
      {"appended to, kept", [&] { return File::openForAppending(path("kept.log"), 0600); }, "kept.log", 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const File file = c.create();
    ASSERT_TRUE(file.isOpen()) << file.error().message;
    EXPECT_EQ(mode(c.name), c.mode);
  }
  std::string unique;
  // Unlike the other ways, createUnique gives owner-only bits whatever the umask, and the six
  // random characters take the place of the XXXXXX pattern, so the name grows by exactly six.
  File file = File::createUnique(path("report.csv."), unique);
  ASSERT_TRUE(file.isOpen()) << file.error().message;
  EXPECT_EQ(mode(fs::path(unique).filename().string()), 0600u) << "owner only, whatever the umask";
  EXPECT_EQ(fs::path(unique).filename().string().size(), std::string("report.csv.XXXXXX").size());

  // Exact bits, special ones included, on the open file and by name.
  EXPECT_FALSE(file.setPermissions(04750));
  // Neither fchmod nor chmod is reduced by the umask, so 04750 comes back whole.
  EXPECT_EQ(mode(fs::path(unique).filename().string()), 04750u);
  FileStatus status;
  ASSERT_FALSE(file.status(status));
  EXPECT_EQ(status.permissions, 04750u);
  EXPECT_FALSE(ktsys::setPermissions(path("kept.log"), 0604));
  EXPECT_EQ(mode("kept.log"), 0604u);
  EXPECT_EQ(ktsys::linkStatus(path("kept.log"))->permissions, 0604u);
}

// A link is refused where a name must be new or must not be followed, and is replaced or
// removed itself where a name gives way.
TEST_F(FilePosixTest, LinksAreNotFollowedWhereTheyMustNotBe) {
  put("elsewhere.prt", "not to be touched");
  fs::create_symlink(dir_ / "elsewhere.prt", path("link.prt"));
  fs::create_symlink(dir_ / "absent.prt", path("dangling.prt"));

  EXPECT_EQ(ktsys::linkStatus(path("link.prt"))->kind, FileKind::kLink);
  // Links::kRefuse adds O_NOFOLLOW, under which a link as the last part of the path fails with
  // ELOOP; the default follows it to the regular file.
  const File refused = File::openForReading(path("link.prt"), ktsys::Links::kRefuse);
  EXPECT_FALSE(refused.isOpen());
  EXPECT_EQ(refused.error().code, ELOOP);
  File followed = File::openForReading(path("link.prt"));
  ASSERT_TRUE(followed.isOpen()) << followed.error().message;
  FileStatus status;
  ASSERT_FALSE(followed.status(status));
  EXPECT_EQ(status.kind, FileKind::kRegular) << "what the link names";

  // The dangling link counts as a taken name for createNew, and link() in renameWithoutReplacing
  // refuses it too, so neither creates absent.prt by going through it.
  const File created = File::createNew(path("dangling.prt"));
  EXPECT_FALSE(created.isOpen());
  EXPECT_TRUE(ktsys::isNameTaken(created.error()));
  EXPECT_FALSE(fs::exists(path("absent.prt"))) << "nothing made where the link points";
  put("m.prt.writing", "new");
  EXPECT_TRUE(ktsys::renameWithoutReplacing(path("m.prt.writing"), path("dangling.prt")));
  EXPECT_FALSE(fs::exists(path("absent.prt")));

  // rename replaces the link entry itself: link.prt becomes a regular file with the new content,
  // and elsewhere.prt, which it named, stays unchanged.
  EXPECT_FALSE(ktsys::replaceFile(path("m.prt.writing"), path("link.prt")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("link.prt"))));
  EXPECT_EQ(readFile(path("link.prt")), "new");
  EXPECT_FALSE(ktsys::removeFile(path("dangling.prt")));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path("dangling.prt"))));
  EXPECT_EQ(readFile(path("elsewhere.prt")), "not to be touched");
}

TEST_F(FilePosixTest, AFifoWithoutWriterIsOpenedAtOnceAndIsNoRegularFile) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The open runs on its own thread so a blocking open cannot hang the test; the std::async future
  // waits for that thread when destroyed, so a stuck open needs a partner first.
  auto opening = std::async(std::launch::async, [&] { return File::openForReading(path("fifo")); });
  if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Give the waiting open its partner so that the thread can end.
    const int partner = ::open(path("fifo").c_str(), O_RDWR | O_NONBLOCK);
    opening.wait();
    ::close(partner);
    FAIL() << "opening waits for a writer";
  }
  const File fifo = opening.get();
  ASSERT_TRUE(fifo.isOpen()) << fifo.error().message;
  FileStatus status;
  ASSERT_FALSE(fifo.status(status));
  EXPECT_EQ(status.kind, FileKind::kOther);
}

TEST_F(FilePosixTest, ErrorsCarryErrnoAndItsText) {
  const File absent = File::openForReading(path("absent"));
  EXPECT_EQ(absent.error().code, ENOENT);
  // The message is the call name and the path, then a colon and the strerror text of the code.
  EXPECT_EQ(absent.error().message, "open " + path("absent") + ": " + std::strerror(ENOENT));
  EXPECT_EQ(ktsys::errorText(EFBIG), "File too large");
}

}  // namespace
