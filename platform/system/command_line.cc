/*
 * Splits a command line into words without any shell, and reduces an executable's path to its base
 * name.
 */
#include <string>

#include "platform/system/process.h"

namespace ktsys {

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : line) {
    // A quote flips quoting and is itself dropped. It also marks a word as started, so "" yields
    // an empty word and a"b c"d yields "ab cd".
    if (c == '"') {
      quoted = !quoted;
      inWord = true;  // "" is an empty word of its own
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string executableBaseName(std::string_view target) {
  constexpr std::string_view kDeleted = " (deleted)";
  // A trailing " (deleted)" is cut off before the part after the last '/' is taken.
  if (target.size() >= kDeleted.size() && target.substr(target.size() - kDeleted.size()) == kDeleted)
    target.remove_suffix(kDeleted.size());
  auto slash = target.rfind('/');
  return std::string(slash == std::string_view::npos ? target : target.substr(slash + 1));
}

}  // namespace ktsys
