#include "common/profile_reader.h"

#include <fstream>
#include <limits>

namespace common {
namespace {

constexpr std::string_view kBlanks = " \t";
// What the settings callers trim from the end of a found value.
constexpr std::string_view kTrailingWhiteSpace = " \t\r\n\f\v\x7f";
// What atol skips before the number (the C locale's isspace).
constexpr std::string_view kLeadingWhiteSpace = " \t\r\n\f\v";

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

// The value as the profile functions hand it over: blanks around it dropped,
// ended by a NUL like a C string, and cut to fit the caller's buffer.
std::string profileValue(std::string_view raw, std::size_t bufferSize) {
  raw = raw.substr(0, raw.find('\0'));
  raw = trimBlanks(raw);
  const std::size_t limit = bufferSize == 0 ? 0 : bufferSize - 1;
  raw = raw.substr(0, limit);
  const std::size_t last = raw.find_last_not_of(kTrailingWhiteSpace);
  return std::string(last == std::string_view::npos ? std::string_view{} : raw.substr(0, last + 1));
}

}  // namespace

std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& path,
                              std::size_t bufferSize) {
  std::ifstream file(path, std::ios::binary);
  bool inSection = false;
  std::string line;
  while (std::getline(file, line)) {
    std::string_view text(line);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) continue;
    text.remove_prefix(start);
    if (text.front() == ';' || text.front() == '#') continue;
    if (text.front() == '[') {
      // Without a ']' the count wraps to npos: the name runs to the end of the line.
      const std::string_view name = text.substr(1, text.find(']') - 1);
      inSection = equalsIgnoringCase(trimBlanks(name), section);
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (equalsIgnoringCase(trimBlanks(text.substr(0, equals)), key)) {
      return profileValue(text.substr(equals + 1), bufferSize);
    }
  }
  return std::string(defaultValue);
}

long parseLong(std::string_view text) {
  std::size_t pos = text.find_first_not_of(kLeadingWhiteSpace);
  if (pos == std::string_view::npos) return 0;
  const bool negative = text[pos] == '-';
  if (text[pos] == '-' || text[pos] == '+') ++pos;
  constexpr long kMax = std::numeric_limits<long>::max();
  constexpr long kMin = std::numeric_limits<long>::min();
  long value = 0;
  // Accumulated towards the sign so that LONG_MIN itself is reachable.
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

}  // namespace common
