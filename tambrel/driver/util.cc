/*
 * Provides string and path helpers for the driver: ini lookups, comma-list splitting, space
 * trimming and upper-casing, list membership, and the iteration suffix of file names that end in a
 * dot and digits (bolt.prt.4). Further helpers take the directory part of a path and build model
 * names from a file name.
 */
#include "tambrel/driver/util.h"

#include <cctype>
#include <climits>

#include "common/path_separator.h"
#include "common/profile_reader.h"
#include "platform/profile/profile_file.h"

namespace tambrel::Util {

std::string readIniValue(std::string_view section, std::string_view key, std::string_view defaultValue,
                         const std::string& iniPath) {
  // The reader cuts a found value and removes its trailing white space already.
  return ktprofile::readProfileString(section, key, defaultValue, iniPath, common::kBatchLookupBufferSize);
}

// The list is cleared first, and pieces are trimmed with empty ones dropped: " a, ,b," gives {"a",
// "b"}.
void getVectorFromCSVLine(std::string_view line, std::vector<std::string>& list) {
  list.clear();
  if (line.empty()) return;
  for (;;) {
    const std::size_t comma = line.find(',');
    std::string piece = trimSpaces(line.substr(0, comma));
    if (!piece.empty()) list.push_back(std::move(piece));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
}

// Only spaces are trimmed, not tabs. Text made only of spaces gives an empty string.
std::string trimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string toUpperCase(std::string_view text) {
  std::string upper(text);
  // The cast to unsigned char keeps toupper away from negative char values, which it is undefined
  // for.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool containsString(const std::vector<std::string>& list, std::string_view text) {
  for (const std::string& entry : list)
    if (entry == text) return true;
  return false;
}

// Needs at least one character after the last dot, all digits: "a.prt.12" passes, while "a.prt"
// and "a.prt." do not.
bool isIteratedFileName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  return name.find_first_not_of("0123456789", dot + 1) == std::string_view::npos;
}

// Non-iterated names give 0. Because value is a long long and stays at most INT_MAX before each
// step, value * 10 + digit cannot overflow before the check.
int getIterationNumber(std::string_view name) {
  if (!isIteratedFileName(name)) return 0;
  long long value = 0;
  for (char c : name.substr(name.rfind('.') + 1)) {
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;  // a number this long names no real version
  }
  return static_cast<int>(value);
}

// Always returns true. "a.prt.3" gives "a.prt", and any other name is copied unchanged.
bool stripIteration(std::string_view name, std::string& result) {
  result = std::string(isIteratedFileName(name) ? name.substr(0, name.rfind('.')) : name);
  return true;
}

// Gives false when there is no separator or the path ends in one. "d/a.prt" gives "d", and a
// leading separator alone gives "".
bool getDirectoryPart(std::string_view path, std::string& result) {
  const std::size_t separator = path.rfind(common::kPathSeparator);
  if (separator == std::string_view::npos || separator + 1 == path.size()) return false;
  result = std::string(path.substr(0, separator));
  return true;
}

// Takes the part after the last separator and joins it at its last dot with '-' or '.': "d/a.drw"
// in dash form gives "a-drw". A name with no dot leaves result untouched.
void modelNameFromPath(std::string_view path, std::string& result, bool dashForm) {
  const std::size_t separator = path.rfind(common::kPathSeparator);
  const std::string_view file = separator == std::string_view::npos ? path : path.substr(separator + 1);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return;
  std::string name(file.substr(0, dot));
  name += dashForm ? '-' : '.';
  name += file.substr(dot + 1);
  result = std::move(name);
}

}  // namespace tambrel::Util
