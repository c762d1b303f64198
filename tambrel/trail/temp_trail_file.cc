/*
 * Keeps one stream and two flags: failed_ gathers an open or write failure until close() reports
 * and clears it, and opened_ records that open() once succeeded, so remove() deletes only a file
 * this object created or emptied.
 */
#include "tambrel/trail/temp_trail_file.h"

#include <cstdio>

#include "platform/system/file_access.h"

namespace tambrel {

TempTrailFile::~TempTrailFile() { close(); }

void TempTrailFile::open() {
  // Dropping an earlier stream first means the flags start afresh.
  close();
  file_ = ktsys::createOwnFileNoFollow(path_);
  failed_ = file_ == nullptr;
  if (file_ != nullptr) opened_ = true;
}

void TempTrailFile::writeLine(std::string_view line) {
  if (file_ == nullptr) return;
  std::string text(line);
  text += '\n';
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
}

bool TempTrailFile::close() {
  // A line that the stream held back and could not write shows here.
  if (file_ != nullptr && std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  const bool written = !failed_;
  failed_ = false;
  return written;
}

void TempTrailFile::remove() {
  close();
  if (opened_) std::remove(path_.c_str());
  opened_ = false;
}

}  // namespace tambrel
