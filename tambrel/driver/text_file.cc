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

bool isReadableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && isReadable(path);
}

bool TextFile::open(const std::string& path) {
  file_.reset();
  atEnd_ = false;
  pushedBack_.clear();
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
  for (;;) {
    const int c = get();
    if (c == EOF) {
      atEnd_ = true;
      return taken == 0 ? Line::kNone : Line::kRead;
    }
    if (c == '\n') return Line::kRead;
    if (c == '\r') {
      const int after = get();
      if (after == '\n') return Line::kRead;
      if (after != EOF) putBack(after);
      // A CR without its LF is text.
    }
    // The line is whole when its break or the end follows the last counted character.
    if (taken == limit) {
      putBack(c);
      return Line::kCut;
    }
    ++taken;
    if (c == '\0') sawNul = true;
    if (!sawNul) line.push_back(static_cast<char>(c));
  }
}

int TextFile::get() {
  if (!pushedBack_.empty()) {
    const unsigned char c = static_cast<unsigned char>(pushedBack_.back());
    pushedBack_.pop_back();
    return c;
  }
  return ::getc_unlocked(file_.get());
}

void TextFile::putBack(int c) { pushedBack_.push_back(static_cast<char>(c)); }

}  // namespace tambrel
