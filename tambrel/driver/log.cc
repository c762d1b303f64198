#include "tambrel/driver/log.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/file_access.h"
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
  std::string name{};         // the file opened
  bool writeFailed = false;   // said on the console already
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
std::FILE* createLogFile(const std::string& name) { return ktsys::createForAppending(name); }

// False when the line did not reach the file whole; errno tells why.
bool writeLine(std::FILE* stream, std::string_view text) {
  bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  written = std::fputc('\n', stream) != EOF && written;
  return std::fflush(stream) == 0 && written;
}

// Once per file: a log that loses lines (a full disk) must not do so in silence.
void reportLostLine(LogFile& file) {
  const int error = errno;
  std::clearerr(file.handle);
  if (file.writeFailed) return;
  file.writeFailed = true;
  writeLine(stdout, "ERROR: Unable to write to the log file " + file.name + " (" + std::strerror(error) +
                        "); its lines from here on may be lost.");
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
    file.name = Util::readIniValue(kOptionsSection, file.key, file.key, iniPath);
    file.handle = createLogFile(file.name);
    file.open = file.handle != nullptr;
    file.writeFailed = false;
  }
  return true;
}

std::string_view logFileKey(int target) {
  const LogFile* file = fileOf(target);
  return file != nullptr ? file->key : std::string_view();
}

std::string logFileName(int target, const std::string& iniPath) {
  const LogFile* file = fileOf(target);
  return file != nullptr ? Util::readIniValue(kOptionsSection, file->key, file->key, iniPath) : std::string();
}

void closeLogFiles() {
  for (int target : {ExecuteLog, DesignateLog, VerifyLog}) {
    LogFile& file = *fileOf(target);
    if (file.handle != nullptr) std::fclose(file.handle);
    file.handle = nullptr;
    file.open = false;
  }
}

namespace {

LogObserver& observer() {
  static LogObserver current = nullptr;
  return current;
}

}  // namespace

void setLogObserver(LogObserver current) { observer() = current; }

bool logMessage(int target, std::string_view module, std::string_view function, std::string_view text,
                int level) {
  if (target != Console && observer() != nullptr) observer()(target, level, text);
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
    if (writeLine(file->handle, text)) return true;
    reportLostLine(*file);
    return false;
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
