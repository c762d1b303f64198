// Reading the batch tool's own text files (lists, templates, the CAD system's output)
// line by line, the way a text-mode C stream with a fixed line buffer reads them, and the
// readability test its settings checks use.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace tambrel {

// True when `path` names something that may be opened for reading (a directory passes
// too, as it does the platform's access test). Never blocks, also on a FIFO.
bool isReadable(const std::string& path);
// True when `path` names a regular file that may be read: what a list setting must name
// (a directory or FIFO passes isReadable, and would read as an empty list).
bool isReadableFile(const std::string& path);

// One text file open for reading. Only regular files open, so that a directory, FIFO or
// device named by a setting or a list can never block or loop a reader.
class TextFile {
 public:
  enum class Line {
    kNone,  // the end of the file came before any character: nothing was read
    kRead,  // a line up to its line break (consumed) or up to the end of the file
    kCut,   // `limit` characters without a line break; the rest of the line is unread
  };

  // Opens `path`; false when it is missing, unreadable or not a regular file.
  bool open(const std::string& path);
  bool isOpen() const { return file_ != nullptr; }

  // Reads the next line into `line`, at most `limit` characters of it. A line break is
  // LF or CR LF and is not stored; a CR without its LF is text and counts. After a cut
  // the next read goes on where this one stopped. A NUL byte ends the line's text as it ends a C string
  // (the line itself still runs to its line break).
  // REQUIRES: isOpen().
  Line readLine(std::string& line, std::size_t limit);
  // True once a read has met the end of the file.
  bool atEnd() const { return atEnd_; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  // The next character, taken back ones first.
  int get();
  void putBack(int c);

  std::unique_ptr<std::FILE, Closer> file_;
  std::string pushedBack_;  // characters looked at but not taken, the next one last
  bool atEnd_ = false;
};

}  // namespace tambrel
