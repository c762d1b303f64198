/*
 * Holds the entries of a list file in memory, read once through TextFile in file order, and serves
 * them by index or writes them to a stream.
 */
#include "tambrel/driver/file_list_input.h"

#include "tambrel/driver/text_file.h"

namespace tambrel {

FlatFileListInput::FlatFileListInput(const std::string& path) {
  if (!path.empty()) load(path);
}

std::optional<std::string> FlatFileListInput::getLine(long index) const {
  // Indexes outside [0, count) give nullopt; getInputFiles turns that into an empty entry.
  if (index < 0 || index >= getLineCount()) return std::nullopt;
  return entries_[static_cast<std::size_t>(index)];
}

long FlatFileListInput::getLineCount() const { return static_cast<long>(entries_.size()); }

void FlatFileListInput::writeLines(std::ostream& out) const {
  for (const std::string& entry : entries_) out << entry << '\n';
}

void FlatFileListInput::load(const std::string& path) {
  TextFile file;
  if (!file.open(path)) throw FlatFileListInputException();
  std::string line;
  for (;;) {
    const TextFile::Line read = file.readLine(line, kMaxFileListLineLength);
    if (read == TextFile::Line::kNone) break;
    // Testing empty() first keeps front() off an empty line, which becomes an empty entry.
    if (line.empty() || line.front() != ';') entries_.push_back(line);
    // A cut line ends the list, as the fixed line buffer of the original reader did.
    if (read == TextFile::Line::kCut || file.atEnd()) break;
  }
}

}  // namespace tambrel
