// Finding the newest version file and copying it onto the unnumbered file, failures
// included.
#include "karvo/model/version_files.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/toolkit/tests/kit_fixture.h"

namespace karvo {
namespace {

namespace fs = std::filesystem;
using toolkit::testing::readFile;
using toolkit::testing::TempDir;

class VersionFilesTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string write(const std::string& name, std::string_view text) const { return dir_.write(name, text).string(); }
  unsigned mode(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(::stat(path(name).c_str(), &status), 0) << name;
    return status.st_mode & 07777;
  }
  struct stat status(const std::string& name) const {
    struct stat result {};
    EXPECT_EQ(::lstat(path(name).c_str(), &result), 0) << name;
    return result;
  }
  // Every name in the directory: a failed copy must leave no temporary file behind.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir dir_;
  TempDir logs_;  // beside dir_, whose names the tests compare
};

// What this process writes to its standard error (the server's log) while the object
// lives.
class CapturedStderr {
 public:
  explicit CapturedStderr(const fs::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStderr() { restore(); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  std::string text() {
    restore();
    return readFile(file_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  fs::path file_;
  int saved_ = -1;
};

TEST_F(VersionFilesTest, FindVersionFileTakesTheHighestNumber) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    bool bump;
    bool found;
    std::string suffix;
  };
  const Case cases[] = {
      {"none, no bump", {}, false, false, ".0"},
      {"none, bump", {}, true, false, ".1"},
      {"numbers compare as numbers", {"m.prt.3", "m.prt.12", "m.prt.9"}, false, true, ".12"},
      {"bump adds one", {"m.prt.3", "m.prt.12"}, true, true, ".13"},
      {"leading digits count", {"m.prt.7x", "m.prt.5"}, false, true, ".7"},
      {"text counts 0", {"m.prt.x"}, false, true, ".0"},
      {"the last dot decides", {"m.prt.8.bak"}, false, true, ".0"},
      {"the unnumbered file and others are no versions", {"m.prt", "m.asm.4", "xm.prt.6", "m.prtx.5"}, false,
       false, ".0"},
      {"a huge number is clamped, not overflowed", {"m.prt.99999999999999999999"}, true, true, ".2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& file : c.files) dir.write(file, "");
    const std::string model = (dir.path() / "m.prt").string();
    const VersionFile result = FindVersionFile(model, c.bump);
    EXPECT_EQ(result.found, c.found);
    EXPECT_EQ(result.path, model + c.suffix);
  }
}

// A link counts as what it names: a regular file is a version, a directory or nothing
// is not.
TEST_F(VersionFilesTest, FindVersionFileCountsRegularFilesOnly) {
  fs::create_directories(dir_.path() / "m.prt.40");
  write("m.prt.2", "");
  fs::create_symlink(dir_.path() / "m.prt.40", path("m.prt.41"));
  fs::create_symlink(dir_.path() / "absent", path("m.prt.42"));
  VersionFile result = FindVersionFile(path("m.prt"), false);
  EXPECT_TRUE(result.found);
  EXPECT_EQ(result.version, 2);
  EXPECT_EQ(result.path, path("m.prt.2"));
  fs::create_symlink(dir_.path() / "m.prt.2", path("m.prt.7"));
  result = FindVersionFile(path("m.prt"), false);
  EXPECT_EQ(result.version, 7);
  EXPECT_FALSE(FindVersionFile(path("absent/m.prt"), false).found);
  fs::remove(path("m.prt.2"));  // m.prt.7 now names nothing either
  EXPECT_FALSE(FindVersionFile(path("m.prt"), false).found);
}

TEST_F(VersionFilesTest, CopyReplacesTheTargetAndKeepsItsPermissions) {
  // Larger than one block and not a multiple of it.
  std::string content;
  for (int i = 0; content.size() < 3 * kCopyBlockSize + 17; ++i) content += std::to_string(i) + "\n";
  const std::string source = write("m.prt.3", content);
  struct Case {
    const char* what;
    std::optional<unsigned> targetMode;  // none: no target yet
    unsigned expectedMode;
  };
  const mode_t mask = ::umask(022);  // a known mask for the new file; put back below
  const Case cases[] = {
      {"new target", std::nullopt, 0644},
      {"private target", 0600, 0600},
      {"group-readable target", 0640, 0640},
      {"executable target", 0755, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = path("m.prt");
    fs::remove(target);
    if (c.targetMode) {
      write("m.prt", "old and longer than nothing");
      ::chmod(target.c_str(), *c.targetMode);
    }
    EXPECT_TRUE(CopyModelFile(source, target));
    EXPECT_EQ(readFile(target), content);
    EXPECT_EQ(mode("m.prt"), c.expectedMode);
    EXPECT_THAT(names(), ::testing::ElementsAre("m.prt", "m.prt.3"));
  }
  ::umask(mask);
}

// A target that already holds the newest version is not written again (same file, same
// time); any difference of bytes or length is copied.
TEST_F(VersionFilesTest, TargetHoldingTheSameBytesIsLeftAlone) {
  std::string content;
  for (int i = 0; content.size() < 2 * kCopyBlockSize; ++i) content += std::to_string(i) + "\n";
  std::string lastByteDiffers = content;
  lastByteDiffers.back() = 'x';
  std::string firstByteOfSecondBlockDiffers = content;
  firstByteOfSecondBlockDiffers[kCopyBlockSize] ^= 1;
  struct Case {
    const char* what;
    std::string source;
    std::string target;
  };
  const Case cases[] = {
      {"same bytes over whole blocks", content, content},
      {"same bytes, a block and a piece", content + "end\n", content + "end\n"},
      {"both empty", "", ""},
      {"the last byte differs", content, lastByteDiffers},
      {"a byte of the second block differs", content, firstByteOfSecondBlockDiffers},
      {"the target is shorter", content, content.substr(0, kCopyBlockSize)},
      {"the target is longer", content, content + "more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = write("m.prt.4", c.source);
    const std::string target = write("m.prt", c.target);
    const timespec past{1000000000, 0};
    const timespec times[2] = {past, past};
    ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    const struct stat before = status("m.prt");
    EXPECT_TRUE(CopyModelFile(source, target));
    EXPECT_EQ(readFile(target), c.source);
    const struct stat after = status("m.prt");
    const bool same = c.source == c.target;
    EXPECT_EQ(after.st_ino == before.st_ino, same) << "whether the target file was kept";
    EXPECT_EQ(after.st_mtim.tv_sec == past.tv_sec, same) << "whether the target was written";
    EXPECT_THAT(names(), ::testing::ElementsAre("m.prt", "m.prt.4"));
  }
}

TEST_F(VersionFilesTest, CopyOfAnEmptyFile) {
  const std::string source = write("m.prt.1", "");
  const std::string target = write("m.prt", "old");
  EXPECT_TRUE(CopyModelFile(source, target));
  EXPECT_EQ(readFile(target), "");
}

TEST_F(VersionFilesTest, FailedCopyLeavesTheTargetAsItWas) {
  fs::create_directories(dir_.path() / "folder.prt.2");
  fs::create_directories(dir_.path() / "folder.prt");
  write("m.prt.2", "new");
  ::mkfifo(path("fifo.prt.2").c_str(), 0600);
  ::mkfifo(path("fifo.prt").c_str(), 0600);
  struct Case {
    const char* what;
    std::string source;
    std::string target;
  };
  const Case cases[] = {
      {"the source is missing", path("missing.prt.2"), path("kept.prt")},
      {"the source is a directory", path("folder.prt.2"), path("kept.prt")},
      {"the source is a FIFO (never waited on)", path("fifo.prt.2"), path("kept.prt")},
      {"the target is a directory", path("m.prt.2"), path("folder.prt")},
      {"the target is a FIFO", path("m.prt.2"), path("fifo.prt")},
      {"the target's directory is missing", path("m.prt.2"), path("absent/kept.prt")},
  };
  write("kept.prt", "the old content");
  const auto before = names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(CopyModelFile(c.source, c.target));
    EXPECT_EQ(readFile(path("kept.prt")), "the old content");
    EXPECT_EQ(names(), before);
  }
}

// A write that fails half-way (here: the file size limit, as a full disk would) leaves
// the old target complete and no temporary file. Run in a child process, which alone
// gets the limit.
TEST_F(VersionFilesTest, CopyThatFailsWhileWritingLeavesTheTargetComplete) {
  const std::string source = write("m.prt.5", std::string(4 * kCopyBlockSize, 'n'));
  const std::string target = write("m.prt", std::string(100, 'o'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the failing write then reports EFBIG
    const rlimit limit{kCopyBlockSize, kCopyBlockSize};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(CopyModelFile(source, target) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy reported success";
  EXPECT_EQ(readFile(target), std::string(100, 'o'));
  EXPECT_THAT(names(), ::testing::ElementsAre("m.prt", "m.prt.5"));
}

// A link at the target is never written through: the link itself gives way to the copy,
// whatever it names (another file, a read-only one, nothing) is left as it was, and the
// log says so.
TEST_F(VersionFilesTest, LinkAtTheTargetIsReplacedNotFollowed) {
  const std::string source = write("m.prt.3", "the newest version");
  write("elsewhere.prt", "not to be touched");
  write("readonly.prt", "not to be touched either");
  ::chmod(path("readonly.prt").c_str(), 0444);
  struct Case {
    const char* what;
    fs::path linkTo;
  };
  const Case cases[] = {
      {"a link to another file", dir_.path() / "elsewhere.prt"},
      {"a link to a read-only file", dir_.path() / "readonly.prt"},
      {"a link to the source itself", dir_.path() / "m.prt.3"},
      {"a link to nothing", dir_.path() / "absent.prt"},
      {"a link to a directory", dir_.path()},
  };
  const mode_t mask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("m.prt"));
    fs::create_symlink(c.linkTo, path("m.prt"));
    CapturedStderr log(logs_.path() / "stderr");
    EXPECT_TRUE(CopyModelFile(source, path("m.prt")));
    const std::string logged = log.text();
    EXPECT_TRUE(S_ISREG(status("m.prt").st_mode)) << "a regular file in place of the link";
    EXPECT_EQ(mode("m.prt"), 0644u);
    EXPECT_EQ(readFile(path("m.prt")), "the newest version");
    EXPECT_EQ(readFile(path("elsewhere.prt")), "not to be touched");
    EXPECT_EQ(readFile(path("readonly.prt")), "not to be touched either");
    EXPECT_EQ(mode("readonly.prt"), 0444u);
    EXPECT_FALSE(fs::exists(dir_.path() / "absent.prt"));
    const std::string named = c.linkTo.string();
    EXPECT_EQ(logged, path("m.prt") + " was a symbolic link to " + named + "; it is replaced by a copy of " + source +
                          ", and " + named + " is left as it was.\n");
    EXPECT_THAT(names(), ::testing::ElementsAre("elsewhere.prt", "m.prt", "m.prt.3", "readonly.prt"));
  }
  ::umask(mask);
}

// A link that cannot be replaced (here the write fails at the file size limit, as on a
// full disk) stays as it was, and the log says that it is not refreshed. Run in a child
// process, which alone gets the limit.
TEST_F(VersionFilesTest, LinkThatCannotBeReplacedIsReported) {
  const std::string source = write("m.prt.5", std::string(4 * kCopyBlockSize, 'n'));
  write("elsewhere.prt", "old");
  fs::create_symlink(dir_.path() / "elsewhere.prt", path("m.prt"));
  const fs::path logFile = logs_.path() / "stderr";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kCopyBlockSize, kCopyBlockSize};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    CapturedStderr log(logFile);  // standard error is unbuffered: nothing is lost at _exit
    ::_exit(CopyModelFile(source, path("m.prt")) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy reported success";
  EXPECT_TRUE(fs::is_symlink(path("m.prt")));
  EXPECT_EQ(readFile(path("elsewhere.prt")), "old");
  EXPECT_EQ(readFile(logFile), path("m.prt") + " is a symbolic link to " + path("elsewhere.prt") +
                                   " and is not refreshed with " + source + ": File too large.\n");
  EXPECT_THAT(names(), ::testing::ElementsAre("elsewhere.prt", "m.prt", "m.prt.5"));
}

TEST_F(VersionFilesTest, MakeWritableGivesTheOwnerWritePermissionOnly) {
  struct Case {
    unsigned before;
    unsigned after;
  };
  const Case cases[] = {{0444, 0644}, {0400, 0600}, {0555, 0755}, {0640, 0640}, {0600, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string file = write("m.prt", "x");
    ::chmod(file.c_str(), c.before);
    makeWritable(file);
    EXPECT_EQ(mode("m.prt"), c.after);
  }
  // A link is not followed, a missing file is no failure.
  write("target.prt", "x");
  ::chmod(path("target.prt").c_str(), 0444);
  fs::create_symlink(dir_.path() / "target.prt", dir_.path() / "link.prt");
  makeWritable(path("link.prt"));
  EXPECT_EQ(mode("target.prt"), 0444u);
  makeWritable(path("absent.prt"));
}

}  // namespace
}  // namespace karvo
