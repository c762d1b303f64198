#include "platform/system/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system/file_status_posix.h"

namespace ktsys {

namespace {

// What new files get before the umask, as the C library's fopen gives them.
constexpr mode_t kNewFileMode = 0666;
// mkstemp replaces these with random characters.
constexpr std::string_view kUniqueSuffix = "XXXXXX";

}  // namespace

void File::release(Handle handle) {
  if (handle != kNoHandle) ::close(static_cast<int>(handle));
}

File File::openForReading(const std::string& path, Links links) {
  // Without O_NONBLOCK, opening a FIFO would wait for its writer. The flag stays: it
  // changes nothing for a regular file, and nothing else is read as one.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::kRefuse ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return File(lastSystemError("open " + path));
  return File(Handle{fd});
}

File File::createNew(const std::string& path) {
  // O_EXCL also refuses a link at the name, even one to nothing.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return File(lastSystemError("open " + path));
  return File(Handle{fd});
}

File File::createOrEmpty(const std::string& path, Permissions permissions) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (fd < 0) return File(lastSystemError("open " + path));
  return File(Handle{fd});
}

File File::openForAppending(const std::string& path, Permissions permissions) {
  // O_APPEND makes every write land at the end in one piece, whoever else appends.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY,
                        static_cast<mode_t>(permissions));
  if (fd < 0) return File(lastSystemError("open " + path));
  return File(Handle{fd});
}

File File::createUnique(const std::string& prefix, std::string& path) {
  std::string pattern = prefix;
  pattern += kUniqueSuffix;
  // Mode 0600, and a name that existed before is never taken over.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return File(lastSystemError("mkostemp " + pattern));
  path = pattern;
  return File(Handle{fd});
}

SystemError File::read(char* data, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), data, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return lastSystemError("read");
  }
}

SystemError File::readAt(std::uint64_t offset, char* data, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::pread(static_cast<int>(handle_), data + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastSystemError("pread");
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

SystemError File::write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastSystemError("write");
    }
    // Nothing taken and no reason given: the device is full.
    if (n == 0) return SystemError{ENOSPC, "write: no progress"};
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

SystemError File::status(FileStatus& status) const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) return lastSystemError("fstat");
  status = fileStatusOf(info);
  return {};
}

SystemError File::setPermissions(Permissions permissions) {
  if (::fchmod(static_cast<int>(handle_), static_cast<mode_t>(permissions)) != 0) return lastSystemError("fchmod");
  return {};
}

SystemError File::syncToDisk() {
  if (::fsync(static_cast<int>(handle_)) != 0) return lastSystemError("fsync");
  return {};
}

SystemError File::close() {
  const int fd = static_cast<int>(handle_);
  handle_ = kNoHandle;
  // The descriptor is gone after close even when it reports a failure; never retried.
  if (::close(fd) != 0) return lastSystemError("close");
  return {};
}

std::FILE* File::intoStream(const char* mode) {
  const int fd = static_cast<int>(handle_);
  handle_ = kNoHandle;
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    error_ = lastSystemError("fdopen");
    ::close(fd);
  }
  return stream;
}

}  // namespace ktsys
