#include "tambrel/driver/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tambrel {

namespace {

// Opens without waiting for a writer (a FIFO) or a device; the caller decides what to
// accept by the file's type.
int openForReading(const std::string& path) {
  if (path.empty()) return -1;
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

}  // namespace

bool isReadable(const std::string& path) {
  const int fd = openForReading(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool TextFile::open(const std::string& path) {
  file_.reset();
  atEnd_ = false;
  const int fd = openForReading(path);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "r");
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  file_.reset(file);
  return true;
}

TextFile::Line TextFile::readLine(std::string& line, std::size_t limit) {
  line.clear();
  std::size_t taken = 0;
  bool sawNul = false;
  bool pendingCr = false;  // a CR is kept only when no LF follows it
  std::FILE* file = file_.get();
  while (taken < limit) {
    const int c = ::getc_unlocked(file);
    if (c == EOF) {
      atEnd_ = true;
      if (pendingCr && !sawNul) line.push_back('\r');
      return taken == 0 ? Line::kNone : Line::kRead;
    }
    if (c == '\n') return Line::kRead;
    if (pendingCr) {
      if (!sawNul) line.push_back('\r');
      pendingCr = false;
    }
    ++taken;
    if (c == '\r') {
      pendingCr = true;
      continue;
    }
    if (c == '\0') sawNul = true;
    if (!sawNul) line.push_back(static_cast<char>(c));
  }
  // The limit is reached: the line is whole when its break (or the end of the file)
  // follows at once. Once a line is cut the reader stops, so a CR consumed while looking
  // ahead is of no further use.
  const bool crCounted = pendingCr;  // the last counted character was a CR
  int next = ::getc_unlocked(file);
  if (next == '\r' && !pendingCr) {
    pendingCr = true;
    next = ::getc_unlocked(file);
  }
  if (next == '\n') return Line::kRead;
  if (crCounted && !sawNul) line.push_back('\r');
  if (next == EOF) {
    atEnd_ = true;
    return Line::kRead;
  }
  ::ungetc(next, file);
  return Line::kCut;
}

}  // namespace tambrel
