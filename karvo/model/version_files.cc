#include "karvo/model/version_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/path_separator.h"
#include "common/profile_reader.h"

namespace karvo {
namespace {

// How often a fresh temporary name is tried when one is taken.
constexpr int kTemporaryNameAttempts = 100;

// A file descriptor closed when it goes out of scope (on the failure paths).
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Whether a directory entry is a regular file, a link followed as a look-up by its name
// would follow it.
bool isRegularFile(DIR* directory, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat status {};
  return ::fstatat(::dirfd(directory), entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// A hidden name beside target that a version-file search for target never matches.
std::string temporaryNameFor(const std::string& target, int attempt) {
  const std::size_t separator = target.rfind(common::kPathSeparator);
  const std::string directory = separator == std::string::npos ? "" : target.substr(0, separator + 1);
  const std::string name = separator == std::string::npos ? target : target.substr(separator + 1);
  return directory + ".~" + name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool copyContent(int from, int to) {
  std::vector<char> block(kCopyBlockSize);
  for (;;) {
    const ssize_t got = ::read(from, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!writeAll(to, block.data(), static_cast<std::size_t>(got))) return false;
  }
}

// Reads size bytes at offset, fewer only where the file ends; -1 on failure.
ssize_t readBlockAt(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// True when the regular file at target holds exactly the bytes of source (read from its
// start, its offset left alone). Bytes, not sizes and times: a time cannot tell the
// newest version from another file of the same size put there later (a check-out, a
// restore), and a wrong answer would leave the document side a stale file. Reading two
// files the CAD system has just handled costs far less than writing, flushing and
// renaming a copy.
bool holdsSameBytes(int source, const std::string& target) {
  Descriptor other(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!other.valid() || ::fstat(other.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::vector<char> mine(kCopyBlockSize), theirs(kCopyBlockSize);
  for (off_t offset = 0;; offset += static_cast<off_t>(kCopyBlockSize)) {
    const ssize_t got = readBlockAt(source, mine.data(), mine.size(), offset);
    if (got < 0 || readBlockAt(other.get(), theirs.data(), theirs.size(), offset) != got ||
        std::memcmp(mine.data(), theirs.data(), static_cast<std::size_t>(got)) != 0)
      return false;
    if (static_cast<std::size_t>(got) < kCopyBlockSize) return true;  // both end here
  }
}

// Writes a copy of source to a fresh temporary file beside target, flushes it and renames
// it over target (a link there is replaced, not followed). mode: the permission bits of
// the copy; none for the creation default. On failure errno tells why and target is as
// it was.
bool replaceByCopy(int source, const std::string& target, std::optional<mode_t> mode) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temporary = temporaryNameFor(target, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  Descriptor out(fd);
  if (!out.valid()) return false;

  bool copied = (!mode || ::fchmod(out.get(), *mode) == 0) && copyContent(source, out.get()) &&
                ::fsync(out.get()) == 0;
  int error = errno;
  if (!out.close() && copied) {
    copied = false;
    error = errno;
  }
  if (copied && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
  if (copied) error = errno;
  ::unlink(temporary.c_str());
  errno = error;
  return false;
}

// A symbolic link where the unnumbered file belongs. Writing through it could change
// whatever file it names; leaving it would hand the document side a stale model without
// a word. The link itself gives way to the copy, and the server's log says what became
// of it.
bool replaceLink(int source, const std::string& sourcePath, const std::string& target) {
  std::error_code unreadable;
  const std::string named = std::filesystem::read_symlink(target, unreadable).string();
  if (replaceByCopy(source, target, std::nullopt)) {
    std::fprintf(stderr, "%s was a symbolic link to %s; it is replaced by a copy of %s, and %s is left as it was.\n",
                 target.c_str(), named.c_str(), sourcePath.c_str(), named.c_str());
    return true;
  }
  const int error = errno;
  std::fprintf(stderr, "%s is a symbolic link to %s and is not refreshed with %s: %s.\n", target.c_str(),
               named.c_str(), sourcePath.c_str(), std::strerror(error));
  return false;
}

}  // namespace

VersionFile FindVersionFile(const std::string& path, bool bump) {
  const std::size_t separator = path.rfind(common::kPathSeparator);
  const std::string directory = separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
  const std::string prefix = (separator == std::string::npos ? path : path.substr(separator + 1)) + ".";

  VersionFile result;
  long highest = 0;
  // Every member built lists its directory once (a hundred times for the children of an
  // assembly of a hundred parts): names only, without a path object per entry, which
  // would cost more than the listing itself.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
  if (listing) {
    while (const dirent* entry = ::readdir(listing.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == ".." || !name.starts_with(prefix) || !isRegularFile(listing.get(), *entry)) continue;
      result.found = true;
      const long version = common::parseLong(name.substr(name.rfind('.') + 1));
      if (version > highest) highest = version;
    }
  }
  if (bump) ++highest;
  result.version = highest;
  result.path = path + "." + std::to_string(highest);
  return result;
}

bool CopyModelFile(const std::string& source, const std::string& target) {
  // Non-blocking only so that opening a FIFO does not wait for a writer; it is refused next.
  Descriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid()) return false;
  struct stat sourceStatus {};
  if (::fstat(in.get(), &sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode)) return false;

  struct stat targetStatus {};
  if (::lstat(target.c_str(), &targetStatus) != 0) return replaceByCopy(in.get(), target, std::nullopt);
  if (S_ISLNK(targetStatus.st_mode)) return replaceLink(in.get(), source, target);
  if (!S_ISREG(targetStatus.st_mode)) return false;
  // Most refreshes find the newest version already in place.
  if (targetStatus.st_size == sourceStatus.st_size && holdsSameBytes(in.get(), target)) return true;
  return replaceByCopy(in.get(), target, targetStatus.st_mode & 07777);
}

void makeWritable(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) != 0) return;
  ::chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR);
}

}  // namespace karvo
