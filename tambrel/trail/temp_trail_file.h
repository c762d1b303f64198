// The temporary trail file one block of a trail is written to before the CAD system
// replays it. It lies in the shared temporary directory under a fixed name, so it is
// opened without following a link: a name planted there cannot redirect what is written.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tambrel {

class TempTrailFile {
 public:
  explicit TempTrailFile(std::string path) : path_(std::move(path)) {}
  TempTrailFile(const TempTrailFile&) = delete;
  TempTrailFile& operator=(const TempTrailFile&) = delete;
  ~TempTrailFile();

  const std::string& path() const { return path_; }
  bool isOpen() const { return file_ != nullptr; }
  // Creates the file (readable by its owner only) or empties it. A failure shows in
  // close().
  void open();
  // Writes the line and a line break at once. REQUIRES: open() was called.
  void writeLine(std::string_view line);
  // Closes the file; false when it could not be opened or a line could not be written
  // since open(), so that a block is never replayed from a file that lacks it.
  bool close();
  // Closes the file and removes it, when this object ever created or emptied it: a run
  // that is stopped leaves no block behind.
  void remove();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool opened_ = false;  // open() has succeeded at least once
};

}  // namespace tambrel
