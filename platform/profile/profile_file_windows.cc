#include "platform/profile/profile_file.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace ktprofile {
namespace {

// What the settings callers trim from the end of a found value, after the cut.
constexpr std::string_view kTrailingWhiteSpace = " \t\r\n\f\v\x7f";
// Two defaults no value starts with: a key that is there gives the same value for
// both, a missing one gives each back.
constexpr const char* kMissingMarks[2] = {"\x01", "\x02"};
constexpr std::size_t kSmallestProbe = 2;  // holds one mark and its terminator

// The value of the key as the platform gives it in a buffer of `size`, or nothing when
// the section or the key is missing.
std::optional<std::string> platformValue(const std::string& section, const std::string& key, const std::string& path,
                                         std::size_t size) {
  std::string answers[2];
  for (int i = 0; i < 2; ++i) {
    answers[i].assign(size, '\0');
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissingMarks[i], answers[i].data(),
                                                  static_cast<DWORD>(size), path.c_str());
    answers[i].resize(length);
  }
  if (answers[0] != answers[1]) return std::nullopt;
  return answers[0];
}

}  // namespace

std::string profileDirectory() {
  const UINT needed = GetWindowsDirectoryA(nullptr, 0);
  if (needed == 0) return {};
  std::string directory(needed, '\0');
  const UINT length = GetWindowsDirectoryA(directory.data(), needed);
  directory.resize(length < needed ? length : 0);
  return directory;
}

std::string readProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                              const std::string& path, std::size_t bufferSize) {
  // The platform cuts and trims a default it hands back; a missing key gives the
  // caller's default as it is.
  std::optional<std::string> value =
      platformValue(std::string(section), std::string(key), path, std::max(bufferSize, kSmallestProbe));
  if (!value) return std::string(defaultValue);
  if (bufferSize < kSmallestProbe) return {};
  // Trailing white space goes after the cut, also what was inside quotes.
  const std::size_t last = value->find_last_not_of(kTrailingWhiteSpace);
  value->resize(last == std::string::npos ? 0 : last + 1);
  return *value;
}

}  // namespace ktprofile
