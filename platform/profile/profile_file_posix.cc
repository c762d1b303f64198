#include "platform/profile/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "common/profile_reader.h"

namespace ktprofile {
namespace {

using common::kMaxProfileFileSize;

// How much of a settings file one read() asks for.
constexpr std::size_t kReadChunkSize = 64 * 1024;

// An absolute directory from the environment, or nothing: a relative one would
// depend on the working directory.
std::optional<std::string> absoluteDirFromEnv(const char* name, std::string_view below = {}) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value) + std::string(below);
}

// The whole content of the regular file at `path`, or nothing when it cannot be
// read, is no regular file, or is larger than kMaxProfileFileSize. O_NONBLOCK
// keeps the open of a FIFO without a writer from waiting; the type is checked on
// the open descriptor, so it cannot change between the check and the read.
std::optional<std::string> readRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= kMaxProfileFileSize) {
    // The size is only a hint: the file may grow while it is read, so the limit
    // is checked again on what was read (one byte past it is enough to tell).
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    bool failed = false;
    while (text.size() <= kMaxProfileFileSize) {
      const std::size_t used = text.size();
      const std::size_t want = std::min(kReadChunkSize, kMaxProfileFileSize + 1 - used);
      text.resize(used + want);
      const ssize_t n = ::read(fd, text.data() + used, want);
      if (n < 0 && errno == EINTR) {
        text.resize(used);
        continue;
      }
      if (n <= 0) {
        text.resize(used);
        failed = n < 0;
        break;
      }
      text.resize(used + static_cast<std::size_t>(n));
    }
    if (!failed && text.size() <= kMaxProfileFileSize) content = std::move(text);
  }
  close(fd);
  return content;
}

}  // namespace

std::string profileDirectory() {
  if (auto dir = absoluteDirFromEnv("KT_PROFILE_DIR")) return *dir;
  if (auto dir = absoluteDirFromEnv("XDG_CONFIG_HOME")) return *dir;
  if (auto dir = absoluteDirFromEnv("HOME", "/.config")) return *dir;
  return {};
}

std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& path,
                              std::size_t bufferSize) {
  std::string resolved = path;
  if (path.find('/') == std::string::npos) {
    const std::string dir = profileDirectory();
    if (path.empty() || dir.empty()) return std::string(defaultValue);
    resolved = dir + "/" + path;
  }
  const std::optional<std::string> text = readRegularFile(resolved);
  if (!text) return std::string(defaultValue);
  return common::lookupProfileString(*text, section, key, defaultValue, bufferSize);
}

}  // namespace ktprofile
