#include "peers/watchdog/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace watchdog {
namespace {

constexpr mode_t kLogFileMode = 0600;

class AppendFile final : public LineSink {
 public:
  explicit AppendFile(int fd) : fd_(fd) {}
  ~AppendFile() override { ::close(fd_); }

  void write(std::string_view line) override {
    std::string text(line);
    text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a full disk loses the line; the watchdog goes on guarding
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<LineSink> openLogFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, kLogFileMode);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<AppendFile>(fd);
}

}  // namespace watchdog
