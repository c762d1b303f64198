#include "karvo/model/version_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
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

}  // namespace

VersionFile FindVersionFile(const std::string& path, bool bump) {
  const std::size_t separator = path.rfind(common::kPathSeparator);
  const std::filesystem::path directory =
      separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
  const std::string prefix = (separator == std::string::npos ? path : path.substr(separator + 1)) + ".";

  VersionFile result;
  long highest = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    result.found = true;
    const long version = common::parseLong(name.substr(name.rfind('.') + 1));
    if (version > highest) highest = version;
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
  const bool targetExists = ::lstat(target.c_str(), &targetStatus) == 0;
  if (targetExists && !S_ISREG(targetStatus.st_mode)) return false;

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temporary = temporaryNameFor(target, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  Descriptor out(fd);
  if (!out.valid()) return false;

  bool copied = (!targetExists || ::fchmod(out.get(), targetStatus.st_mode & 07777) == 0) &&
                copyContent(in.get(), out.get()) && ::fsync(out.get()) == 0;
  copied = out.close() && copied;
  if (copied && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

void makeWritable(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) != 0) return;
  ::chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR);
}

}  // namespace karvo
