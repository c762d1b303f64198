#include "platform/system/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ktsys {

namespace {

constexpr mode_t kSharedFileMode = 0644;
constexpr mode_t kOwnFileMode = 0600;

// Opening without waiting (O_NONBLOCK) keeps a FIFO or a device from holding the
// caller; once open, the descriptor goes back to blocking for ordinary use.
int openWithoutWaiting(const std::string& path, int flags, mode_t mode = 0) {
  if (path.empty()) return -1;
  return ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
}

std::FILE* streamOf(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

bool canOpenForReading(const std::string& path) {
  const int fd = openWithoutWaiting(path, O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::FILE* openRegularFileForReading(const std::string& path) {
  const int fd = openWithoutWaiting(path, O_RDONLY);
  if (fd < 0) return nullptr;
  // The type of what was opened, not of what the name showed a moment before.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return streamOf(fd, "r");
}

std::FILE* createForAppending(const std::string& path) {
  return streamOf(openWithoutWaiting(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, kSharedFileMode), "a");
}

std::FILE* createOwnFileNoFollow(const std::string& path) {
  return streamOf(openWithoutWaiting(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, kOwnFileMode), "w");
}

}  // namespace ktsys
