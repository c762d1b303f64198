#include "platform/system/private_directory.h"

#include <windows.h>

#include <filesystem>
#include <random>

#include "platform/system/temp_path.h"

namespace ktsys {

namespace {

constexpr std::string_view kNameCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kUniqueLength = 6;
// A name that exists is never taken over; another is drawn, this many times at most.
constexpr int kAttempts = 100;

}  // namespace

PrivateDirectory::PrivateDirectory(std::string_view prefix) {
  // In the user's temporary directory, which only that user may reach: a directory made
  // there inherits its access list.
  std::random_device entropy;
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  std::string candidate;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    candidate = tempPath();
    candidate += prefix;
    for (int i = 0; i < kUniqueLength; ++i) candidate += kNameCharacters[pick(entropy)];
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate + '\\';
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  const DWORD code = GetLastError();
  error_ = SystemError{static_cast<int>(code), "cannot make a directory " + candidate + ": error " + std::to_string(code)};
}

PrivateDirectory::~PrivateDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace ktsys
