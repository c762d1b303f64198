#include "tambrel/driver/configuration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/path_separator.h"
#include "common/profile_reader.h"
#include "platform/system/absolute_path.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/log_inputs.h"
#include "tambrel/driver/text_file.h"
#include "tambrel/driver/trail_templates.h"
#include "tambrel/driver/util.h"

namespace tambrel {
namespace {

constexpr std::string_view kModule = "Tambrel";

// The CAD start program: a regular file that may be run, named by an absolute path, since
// the adapter server that starts it does not work in this run's directory.
bool isStartableProgram(const std::string& path) {
  struct stat status {};
  return ktsys::isAbsolutePath(path) && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

constexpr std::string_view kOptionsSection = "Tambrel Options";
constexpr std::string_view kInitializationSection = "Initialization";
constexpr std::string_view kWatchdogSection = "Watchdog";

constexpr std::array<std::string_view, 5> kExecuteStepOptions = {"add", "designate", "verify", "nothing", "both"};

// getcwd needs a buffer; it starts this large and doubles up to the accepted length.
constexpr std::size_t kInitialWorkingDirectoryBuffer = 256;

// One line of the settings dump: key=value.
void logSetting(std::string_view key, const std::string& value) {
  std::string line(key);
  line += '=';
  line += value;
  logMessage(ExecuteLog, kModule, "getArgs", line, Info);
}

// Reads one key into `field` and writes its line of the settings dump.
void readSetting(std::string_view section, std::string_view key, std::string_view defaultValue,
                 const std::string& iniPath, std::string& field) {
  field = Util::readIniValue(section, key, defaultValue, iniPath);
  logSetting(key, field);
}

bool isTrueOrFalse(const std::string& value) { return value == "true" || value == "false"; }

// A time limit is read as the original platform's strtol (base 10, 32-bit long) reads
// it; its overflow results are indistinguishable from a real 2147483647 or -2147483648,
// so those count as invalid too. The key is judged as the CAD adapter reads it from this
// same file, with its smaller buffer: a number that runs past that buffer would reach the
// adapter as another number (or none), so it is invalid here too.
bool isValidTimeout(const std::string& value) {
  const std::optional<long> number = common::parseLongWithin(value, common::kTimeoutBufferSize - 1);
  return number && *number >= 1 && *number != std::numeric_limits<std::int32_t>::max();
}

}  // namespace

bool findIniFile(std::string& path) {
  path.clear();
  std::string buffer(std::min(kInitialWorkingDirectoryBuffer, kMaxWorkingDirectoryLength + 1), '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // The buffer grows to the longest accepted directory and its terminator at most; a
    // directory that does not fit then is too long.
    if (errno != ERANGE || buffer.size() > kMaxWorkingDirectoryLength) return false;
    buffer.resize(std::min(buffer.size() * 2, kMaxWorkingDirectoryLength + 1));
  }
  std::string candidate(buffer.c_str());
  candidate += common::kPathSeparator;
  candidate += kIniFileName;
  if (isReadableFile(candidate)) {
    path = std::move(candidate);
    return true;
  }
  if (::access(candidate.c_str(), F_OK) == 0) path = std::move(candidate);
  return false;
}

bool getArgs(int argc, const char* const* argv, BatchSettings& settings, const std::string& iniPath) {
  constexpr std::string_view kFunction = "getArgs";
  bool result = true;

  logBlankLine(Console);
  logMessage(ExecuteLog, kModule, kFunction, "Logging tambrel.ini settings...", Info);

  readSetting(kInitializationSection, "init.file", "", iniPath, settings.initFile);
  readSetting(kOptionsSection, "proe.version", "wildfire", iniPath, settings.proeVersion);

  settings.executeStepsText = Util::readIniValue(kOptionsSection, "execute.steps", "", iniPath);
  settings.executeSteps = getExecuteSteps(settings.executeStepsText);
  std::string keptSteps;
  for (const std::string& step : settings.executeSteps) {
    if (!keptSteps.empty()) keptSteps += ',';
    keptSteps += step;
  }
  logSetting("execute.steps", keptSteps);

  readSetting(kOptionsSection, "use.explicit.iteration", "", iniPath, settings.useExplicitIteration);
  readSetting(kOptionsSection, "designate.drawings", "true", iniPath, settings.designateDrawings);
  readSetting(kOptionsSection, "batch.verify", "false", iniPath, settings.batchVerify);

  // The command line counts the program name: one word means no list was given.
  if (argc == 1) {
    settings.filesList = Util::readIniValue(kOptionsSection, "files.list", "", iniPath);
    logToBoth(ExecuteLog, kModule, kFunction, "No list of files to process specified.", Info);
    logToBoth(ExecuteLog, kModule, kFunction,
              "Using default file (" + settings.filesList + ") indicated by the files.list option in tambrel.ini.",
              Info);
  } else if (argc == 2) {
    settings.filesList = argv[1] != nullptr ? argv[1] : "";
    logToBoth(ExecuteLog, kModule, kFunction, "Using " + settings.filesList + " as list of files to process.", Info);
  } else {
    logToBoth(ExecuteLog, kModule, kFunction, "Incorrect number of arguments.", Error);
    result = false;
  }

  logSetting("files.list", settings.filesList);
  if (!isReadable(settings.filesList)) {
    logToBoth(ExecuteLog, kModule, kFunction, "Unable to read " + settings.filesList + ", invalid list of files.", Error);
    result = false;
  }

  // The rest is read whatever happened above, so that the dump shows every setting.
  readSetting(kOptionsSection, "parameters.file", "", iniPath, settings.parametersFile);
  readSetting(kOptionsSection, "new.parameters.file", "", iniPath, settings.newParametersFile);
  readSetting(kOptionsSection, "execute.log", "", iniPath, settings.executeLog);
  readSetting(kOptionsSection, "designate.log", "", iniPath, settings.designateLog);
  readSetting(kOptionsSection, "verify.log", "", iniPath, settings.verifyLog);
  readSetting(kOptionsSection, "std.out.log", "", iniPath, settings.stdOutLog);
  readSetting(kOptionsSection, "std.err.log", "", iniPath, settings.stdErrLog);

  readSetting(kWatchdogSection, "init.timeout", "", iniPath, settings.initTimeout);
  readSetting(kWatchdogSection, "operation.timeout", "", iniPath, settings.operationTimeout);
  // Not among the settings the dump always shows: these two are shown when they are set.
  settings.processName = Util::readIniValue(kInitializationSection, "process.name", "", iniPath);
  if (!settings.processName.empty()) logSetting("process.name", settings.processName);
  settings.replayTimeout = Util::readIniValue(kWatchdogSection, "replay.timeout", "", iniPath);
  if (!settings.replayTimeout.empty()) logSetting("replay.timeout", settings.replayTimeout);
  // The report's settings too: shown when they are not their defaults.
  const auto readReportSetting = [&](std::string_view key, std::string_view defaultValue, std::string& field) {
    field = Util::readIniValue(kOptionsSection, key, defaultValue, iniPath);
    if (field != defaultValue) logSetting(key, field);
  };
  readReportSetting("report.file", kDefaultReportFile, settings.reportFile);
  readReportSetting("failed.list", kDefaultFailedList, settings.failedList);
  readReportSetting("resume", "false", settings.resume);

  return result;
}

std::vector<std::string> getExecuteSteps(std::string_view text) {
  constexpr std::string_view kFunction = "getExecuteSteps";
  std::vector<std::string> tokens;
  Util::getVectorFromCSVLine(text, tokens);

  std::vector<std::string> steps;
  for (std::string& token : tokens) {
    const bool valid =
        std::find(kExecuteStepOptions.begin(), kExecuteStepOptions.end(), token) != kExecuteStepOptions.end();
    if (valid) {
      logMessage(ExecuteLog, kModule, kFunction, "Found valid execute.steps option: " + token, Info);
      steps.push_back(std::move(token));
    } else {
      logMessage(ExecuteLog, kModule, kFunction, "Found invalid execute.steps option: " + token, Warning);
    }
  }
  return steps;
}

bool verifyArgs(const BatchSettings& settings) {
  constexpr std::string_view kFunction = "verifyArgs";
  bool result = true;
  // Every check runs, so that one run reports every fault of the settings.
  const auto check = [&](bool passed, const std::string& message) {
    if (passed) return;
    logToBoth(ExecuteLog, kModule, kFunction, message, Error);
    result = false;
  };

  check(isStartableProgram(settings.initFile),
        "The file specified by init.file (" + settings.initFile + ") is invalid, unable to load Pro/Engineer.");
  check(isReadable(settings.filesList), "The file specified by files.list (" + settings.filesList + ") is invalid.");

  const bool hasValidStep =
      std::any_of(kExecuteStepOptions.begin(), kExecuteStepOptions.end(),
                  [&](std::string_view option) { return Util::containsString(settings.executeSteps, option); });
  check(hasValidStep, "execute.steps contains no valid options, please reconfigure.");
  check(isTrueOrFalse(settings.useExplicitIteration),
        settings.useExplicitIteration + " is not a valid use.explicit.iteration option.");

  if (settings.wantsDesignate()) {
    check(isReadableFile(settings.parametersFile),
          "The file specified by parameters.file option (" + settings.parametersFile + ") is invalid.");
    check(isTrueOrFalse(settings.designateDrawings),
          settings.designateDrawings + " is not a valid designate.drawings option.");
  }
  if (settings.wantsVerify()) {
    check(settings.proeVersion == "wildfire" || settings.proeVersion == "2001",
          settings.proeVersion + " is not a valid proe.version option.");
    check(isTrueOrFalse(settings.batchVerify), settings.batchVerify + " is not a valid batch.verify option.");
    check(settings.replayTimeout.empty() || isValidTimeout(settings.replayTimeout),
          settings.replayTimeout + " is not a valid replay.timeout option.");
    // A file name: a path would never match a running process, and every replay would
    // wait for its bound and fail.
    check(settings.processName.find(common::kPathSeparator) == std::string::npos,
          settings.processName + " is not a valid process.name option.");
  }
  if (settings.wantsAdd()) {
    check(isReadableFile(settings.newParametersFile),
          "The file specified by the new.parameters.file option (" + settings.newParametersFile + ") is invalid.");
  }

  check(isTrueOrFalse(settings.resume), settings.resume + " is not a valid resume option.");
  check(!settings.resumeFlag() || !settings.reportFile.empty(), "resume=true needs a report.file to resume from.");

  check(isValidTimeout(settings.initTimeout), settings.initTimeout + " is not a valid init.timeout option.");
  check(isValidTimeout(settings.operationTimeout),
        settings.operationTimeout + " is not a valid operation.timeout option.");
  return result;
}

bool verifyOutputs(const BatchSettings& settings, const std::string& iniPath) {
  bool result = true;
  const auto check = [&](std::string_view key, const std::string& path, bool replacesList) {
    if (path.empty()) return;
    if (const std::optional<std::string> problem = outputProblem(path, iniPath, settings.filesList, replacesList)) {
      logToBoth(ExecuteLog, kModule, "verifyOutputs",
                "The file specified by " + std::string(key) + " (" + path + ") " + *problem + ".", Error);
      result = false;
    }
  };
  check("report.file", settings.reportFile, false);
  // The list of failed files may be the file list of the run: the rerun of what failed.
  check("failed.list", settings.failedList, true);
  if (sameFile(settings.reportFile, settings.failedList)) {
    logToBoth(ExecuteLog, kModule, "verifyOutputs",
              "report.file and failed.list name the same file (" + settings.reportFile + ").", Error);
    result = false;
  }
  return result;
}

bool verifyTemplates(const BatchSettings& settings) {
  const std::optional<TrailTemplates> templates = trailTemplatesFor(settings.proeVersion);
  if (!templates) return true;  // verifyArgs judges the version when verification is wanted

  bool result = true;
  for (std::string_view name : {templates->trail, templates->verify}) {
    // A relative name: the open resolves it against the working directory.
    const std::string path(name);
    if (isReadable(path)) continue;
    logToBoth(ExecuteLog, kModule, "verifyTemplates", "Can't access " + path + ", a necessary verification file for Tambrel", FatalError);
    result = false;
  }
  return result;
}

void printUsage() {
  constexpr std::string_view kFunction = "printUsage";
  const std::string reason = "Tambrel could not run because it did not recieve valid arguments";
  logMessage(ExecuteLog, kModule, kFunction, reason, Info);
  logBlankLine(Console);
  logMessage(Console, kModule, kFunction, reason, Info);
  logToBoth(ExecuteLog, kModule, kFunction, "USAGE: tambrel", Info);
  logToBoth(ExecuteLog, kModule, kFunction, "       tambrel <file list>", Info);
}

}  // namespace tambrel
