#include "tambrel/driver/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "tambrel/driver/util.h"

namespace tambrel {

namespace {

constexpr std::string_view kOptionsSection = "Tambrel Options";
constexpr std::string_view kFallback = "Unable to write message to logging file: ";
constexpr std::string_view kStarLine = "***************************************************";

struct LogFile {
  std::string_view key;  // the settings key naming the file; also its default name
  std::FILE* handle = nullptr;
  bool open = false;
};

// Targets 1 to 5, in target order.
std::array<LogFile, 5>& logFiles() {
  static std::array<LogFile, 5> files{{{"execute.log"}, {"designate.log"}, {"verify.log"}, {"std.out.log"},
                                       {"std.err.log"}}};
  return files;
}

LogFile* fileOf(int target) {
  if (target < ExecuteLog || target > ProEStdErrLog) return nullptr;
  return &logFiles()[static_cast<std::size_t>(target - ExecuteLog)];
}

// Creates or truncates `name` for writing. Appending keeps the lines of two log keys that
// name the same file, which would otherwise overwrite each other; opening without
// waiting keeps a FIFO without a reader from holding the run.
std::FILE* createLogFile(const std::string& name) {
  if (name.empty()) return nullptr;
  const int fd =
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return nullptr;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) ::close(fd);
  return file;
}

void writeLine(std::FILE* stream, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

std::string_view prefixOf(int level) {
  switch (level) {
    case FatalError: return "FATAL ERROR: ";
    case Error: return "ERROR: ";
    case Warning: return "WARNING: ";
    default: return {};
  }
}

}  // namespace

bool initLogFiles(const std::string& iniPath) {
  for (LogFile& file : logFiles()) {
    if (file.handle != nullptr || file.open) continue;
    const std::string name = Util::readIniValue(kOptionsSection, file.key, file.key, iniPath);
    file.handle = createLogFile(name);
    file.open = file.handle != nullptr;
  }
  return true;
}

void closeLogFiles() {
  for (int target : {ExecuteLog, DesignateLog, VerifyLog}) {
    LogFile& file = *fileOf(target);
    if (file.handle != nullptr) std::fclose(file.handle);
    file.handle = nullptr;
    file.open = false;
  }
}

bool logMessage(int target, std::string_view module, std::string_view function, std::string_view text,
                int level) {
  std::string line;
  if (target != Console) {
    if (!module.empty()) line.append(module).append(".");
    if (!function.empty()) line.append(function).append("...");
  }
  line.append(prefixOf(level)).append(text);
  return writeLogLine(target, line);
}

bool writeLogLine(int target, std::string_view text) {
  if (target == Console) {
    writeLine(stdout, text);
    return true;
  }
  LogFile* file = fileOf(target);
  if (file != nullptr && file->handle != nullptr && file->open) {
    writeLine(file->handle, text);
    return true;
  }
  std::string line(kFallback);
  line.append(text);
  writeLine(stdout, line);
  return false;
}

void logBlankLine(int target) { writeLogLine(target, {}); }

void logToBoth(int target, std::string_view module, std::string_view function, std::string_view text, int level) {
  logMessage(target, module, function, text, level);
  logMessage(Console, module, function, text, level);
}

void announceToBoth(int target, std::string_view module, std::string_view function, std::string_view text,
                    int level) {
  logMessage(target, module, function, text, level);
  logBlankLine(Console);
  logMessage(Console, module, function, text, level);
}

void printStarLine(int target) { writeLogLine(target, kStarLine); }

}  // namespace tambrel
