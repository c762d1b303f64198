/*
 * Backs the event record with a file. openLogFile opens the path for appending and wraps it in a
 * LineSink that adds a newline to each line and writes it with a single call.
 */
#include "peers/watchdog/log_file.h"

#include <utility>

#include "platform/system/file.h"

namespace watchdog {
namespace {

constexpr ktsys::Permissions kLogFileMode = 0600;

class AppendFile final : public LineSink {
 public:
  explicit AppendFile(ktsys::File file) : file_(std::move(file)) {}

  void write(std::string_view line) override {
    std::string text(line);
    text += '\n';
    // A full disk loses the line; the watchdog goes on guarding.
    file_.write(text);
  }

 private:
  ktsys::File file_;
};

}  // namespace

// On failure the caller gets null, and error holds the path, ": " and the system's text for the
// file's error code.
std::unique_ptr<LineSink> openLogFile(const std::string& path, std::string& error) {
  ktsys::File file = ktsys::File::openForAppending(path, kLogFileMode);
  if (!file.isOpen()) {
    error = path + ": " + ktsys::errorText(file.error().code);
    return nullptr;
  }
  return std::make_unique<AppendFile>(std::move(file));
}

}  // namespace watchdog
