#include "common/profile_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace common {
namespace {

constexpr std::string_view kBlanks = " \t";
// What the settings callers trim from the end of a found value.
constexpr std::string_view kTrailingWhiteSpace = " \t\r\n\f\v\x7f";
// What atol skips before the number (the C locale's isspace).
constexpr std::string_view kLeadingWhiteSpace = " \t\r\n\f\v";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string_view stripMatchingQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The value as the profile functions hand it over: ended by a NUL like a C
// string, unquoted, and cut to fit the caller's buffer before the trailing trim.
std::string profileValue(std::string_view raw, std::size_t bufferSize) {
  raw = raw.substr(0, raw.find('\0'));
  raw = stripMatchingQuotes(trimBlanks(raw));
  const std::size_t limit = bufferSize == 0 ? 0 : bufferSize - 1;
  raw = raw.substr(0, limit);
  const std::size_t last = raw.find_last_not_of(kTrailingWhiteSpace);
  return std::string(last == std::string_view::npos ? std::string_view{} : raw.substr(0, last + 1));
}

// Takes the next line off the front of `text`, without its LF or CRLF.
std::string_view nextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Where the number at the start of `text` ends, as parseLong reads it: the
// first character after its leading white space, sign and digits.
std::size_t numberEnd(std::string_view text) {
  std::size_t pos = text.find_first_not_of(kLeadingWhiteSpace);
  if (pos == std::string_view::npos) return text.size();
  if (text[pos] == '-' || text[pos] == '+') ++pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  return pos;
}

}  // namespace

std::string lookupProfileString(std::string_view text, std::string_view section, std::string_view key,
                                std::string_view defaultValue, std::size_t bufferSize) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  bool inSection = false;
  while (!text.empty()) {
    std::string_view line = nextLine(text);
    const std::size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    if (line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // The section was searched whole: a later one of the same name is ignored.
      if (inSection) break;
      // Without a ']' the count wraps to npos: the name runs to the end of the line.
      const std::string_view name = line.substr(1, line.find(']') - 1);
      inSection = equalsIgnoringCase(trimBlanks(name), section);
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (equalsIgnoringCase(trimBlanks(line.substr(0, equals)), key)) {
      return profileValue(line.substr(equals + 1), bufferSize);
    }
  }
  return std::string(defaultValue);
}

long parseLong(std::string_view text) {
  std::size_t pos = text.find_first_not_of(kLeadingWhiteSpace);
  if (pos == std::string_view::npos) return 0;
  const bool negative = text[pos] == '-';
  if (text[pos] == '-' || text[pos] == '+') ++pos;
  // The original platform's long has 32 bits; its values are what callers see.
  constexpr long kMax = std::numeric_limits<std::int32_t>::max();
  constexpr long kMin = std::numeric_limits<std::int32_t>::min();
  long value = 0;
  // Accumulated towards the sign so that the minimum itself is reachable.
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    const int digit = text[pos] - '0';
    if (negative) {
      value = (value < (kMin + digit) / 10) ? kMin : value * 10 - digit;
    } else {
      value = (value > (kMax - digit) / 10) ? kMax : value * 10 + digit;
    }
  }
  return value;
}

std::optional<long> parseLongWithin(std::string_view text, std::size_t kept) {
  if (numberEnd(text) > kept) return std::nullopt;
  return parseLong(text);
}

}  // namespace common
