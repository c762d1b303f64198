/*
 * Reads text files byte by byte through the ktsys calls, and opens only regular files. Every byte
 * comes through get(), which serves pushed-back bytes before the stream. Because of that, the byte
 * peeked after a CR, or the byte past the limit, is read again by the next readLine.
 */
#include "tambrel/driver/text_file.h"

#include "platform/system/file_access.h"

namespace tambrel {

bool isReadable(const std::string& path) { return ktsys::canOpenForReading(path); }

bool isReadableFile(const std::string& path) {
  std::FILE* file = ktsys::openRegularFileForReading(path);
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

bool TextFile::open(const std::string& path) {
  // Resetting first means a failed open leaves no file, no pushed-back bytes and no end flag from
  // the file before.
  file_.reset();
  atEnd_ = false;
  pushedBack_.clear();
  std::FILE* file = ktsys::openRegularFileForReading(path);
  if (file == nullptr) return false;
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
      // A non-LF byte after the CR is pushed back, and the CR itself falls through to be counted
      // as text.
      if (after != EOF) putBack(after);
      // A CR without its LF is text.
    }
    // The line is whole when its break or the end follows the last counted character.
    if (taken == limit) {
      // The byte past the limit is pushed back last, so it is taken first. For "abc\rd" with limit
      // 3, the CR and then the d are put back, and the next read gives "\rd".
      putBack(c);
      return Line::kCut;
    }
    ++taken;
    // Bytes after a NUL still count toward the limit and are consumed, but they are not stored.
    if (c == '\0') sawNul = true;
    if (!sawNul) line.push_back(static_cast<char>(c));
  }
}

int TextFile::get() {
  if (!pushedBack_.empty()) {
    // The byte goes through unsigned char, so a 0xFF byte comes back as 255 rather than as EOF.
    const unsigned char c = static_cast<unsigned char>(pushedBack_.back());
    pushedBack_.pop_back();
    return c;
  }
  return ktsys::nextByte(file_.get());
}

void TextFile::putBack(int c) { pushedBack_.push_back(static_cast<char>(c)); }

}  // namespace tambrel
