#include "tambrel/trail/temp_trail_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tambrel {

namespace {

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

TempTrailFile::~TempTrailFile() { close(); }

void TempTrailFile::open() {
  close();
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  failed_ = fd_ < 0;
  if (fd_ >= 0) opened_ = true;
}

void TempTrailFile::writeLine(std::string_view line) {
  if (fd_ < 0) return;
  std::string text(line);
  text += '\n';
  if (!writeAll(fd_, text)) failed_ = true;
}

bool TempTrailFile::close() {
  if (fd_ >= 0 && ::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  const bool written = !failed_;
  failed_ = false;
  return written;
}

void TempTrailFile::remove() {
  close();
  if (opened_) ::unlink(path_.c_str());
  opened_ = false;
}

}  // namespace tambrel
