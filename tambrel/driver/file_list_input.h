// The entries of a file list: one model file per line, ';' in the first column marking a
// comment.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tambrel {

// The longest entry of a file list, in characters; a longer line gives its first
// kMaxFileListLineLength characters as an entry and ends the reading.
inline constexpr std::size_t kMaxFileListLineLength = 1023;

// A source of list entries.
class FileListInput {
 public:
  virtual ~FileListInput() = default;
  // The entry at index; nothing below 0 or at or past the count.
  virtual std::optional<std::string> getLine(long index) const = 0;
  virtual long getLineCount() const = 0;
  // Every entry followed by a line break.
  virtual void writeLines(std::ostream& out) const = 0;
  // Nothing calls it; kept for the slot order of the source interface.
  virtual void reserved(const std::string&, const std::string&) {}
};

// Thrown by FlatFileListInput::load when the list cannot be opened.
class FlatFileListInputException {};

// The entries of a list file, read at construction.
class FlatFileListInput : public FileListInput {
 public:
  // Loads `path` when it is not empty. Throws FlatFileListInputException when the file
  // cannot be opened.
  explicit FlatFileListInput(const std::string& path);

  std::optional<std::string> getLine(long index) const override;
  long getLineCount() const override;
  void writeLines(std::ostream& out) const override;

  // Appends the entries of `path`: every line but those starting with ';', an empty one
  // included. Throws FlatFileListInputException when the file cannot be opened (missing,
  // unreadable, or not a regular file).
  virtual void load(const std::string& path);

 private:
  std::vector<std::string> entries_;
};

}  // namespace tambrel
