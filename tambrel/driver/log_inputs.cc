/*
 * Keeps log and output files from overwriting the run's inputs. inputsOf gathers every input with
 * a description of what it is. logOverAnInput and outputProblem walk all five log targets against
 * those inputs. sameExistingFile and sameFile decide identity by device and inode, or, for a file
 * not there yet, by its normal absolute path.
 */
#include "tambrel/driver/log_inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <string_view>
#include <vector>

#include "tambrel/driver/log.h"
#include "tambrel/driver/trail_templates.h"
#include "tambrel/driver/util.h"

namespace tambrel {

namespace {

constexpr std::string_view kOptionsSection = "Tambrel Options";

struct Input {
  std::string what;
  std::string path;
};

// Only names that both exist can match, and an empty name never does. st_dev and st_ino together
// identify one file, so links and other spellings of a path compare equal.
bool sameExistingFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// An unset key reads as an empty path, which never matches anything. A given list argument takes
// the place of the files.list setting.
std::vector<Input> inputsOf(const std::string& iniPath, const std::string& listArgument) {
  auto setting = [&](std::string_view key) { return Util::readIniValue(kOptionsSection, key, "", iniPath); };
  std::vector<Input> inputs{
      {"the settings file", iniPath},
      {"the list of files to process", listArgument.empty() ? setting("files.list") : listArgument},
      {"the list of parameters to designate (parameters.file)", setting("parameters.file")},
      {"the list of parameters to add (new.parameters.file)", setting("new.parameters.file")},
  };
  // The trail and verify templates of every version are listed, not just those of one version.
  for (std::string_view version : kTemplateVersions) {
    const std::optional<TrailTemplates> templates = trailTemplatesFor(version);
    for (std::string_view name : {templates->trail, templates->verify})
      inputs.push_back({"a trail template", std::string(name)});
  }
  return inputs;
}

}  // namespace

std::optional<LogOverInput> logOverAnInput(const std::string& iniPath, const std::string& listArgument) {
  const std::vector<Input> inputs = inputsOf(iniPath, listArgument);
  // Targets are tried from execute to std.err and inputs in list order, so the first clash found
  // is the one reported.
  for (int target = ExecuteLog; target <= ProEStdErrLog; ++target) {
    const std::string logFile = logFileName(target, iniPath);
    for (const Input& input : inputs)
      if (sameExistingFile(logFile, input.path)) return LogOverInput{std::string(logFileKey(target)), logFile, input.what, input.path};
  }
  return std::nullopt;
}

bool sameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (sameExistingFile(a, b)) return true;
  std::error_code error;
  // absolute then weakly_canonical resolves the part of the path that exists and normalizes the
  // rest lexically. So dir/../run.txt and run.txt, given from the same working directory, compare
  // equal even before run.txt exists.
  const auto normal = [&](const std::string& name) {
    return std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
  };
  const std::filesystem::path first = normal(a);
  // Any filesystem error means the two names are not judged the same.
  if (error) return false;
  const std::filesystem::path second = normal(b);
  return !error && first == second;
}

std::optional<std::string> outputProblem(const std::string& path, const std::string& iniPath,
                                         const std::string& listFile, bool replacesList) {
  struct stat status {};
  // An existing path must be a writable regular file. A missing one needs a directory that can be
  // both written and searched.
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return "is a directory";
    if (!S_ISREG(status.st_mode)) return "is not a regular file";
    if (::access(path.c_str(), W_OK) != 0) return "cannot be written: " + std::string(std::strerror(errno));
  } else {
    // A new file is made beside it and renamed into place: its directory must take one.
    const std::filesystem::path directory = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, which stands for the working directory.
    const std::string where = directory.empty() ? std::string(".") : directory.string();
    if (::access(where.c_str(), W_OK | X_OK) != 0)
      return "cannot be written: its directory " + where + ": " + std::strerror(errno);
  }
  for (const Input& input : inputsOf(iniPath, listFile)) {
    // With replacesList the output may be the file list itself, but only under exactly the
    // spelling given. Every other input still counts under any name.
    if (replacesList && input.path == listFile) continue;
    if (sameFile(path, input.path)) return "is " + input.what + " (" + input.path + ")";
  }
  // Logs are compared through sameFile, so a log file that has not been created yet still clashes
  // by name.
  for (int target = ExecuteLog; target <= ProEStdErrLog; ++target) {
    const std::string log = logFileName(target, iniPath);
    if (sameFile(path, log)) return "is the log file of " + std::string(logFileKey(target)) + " (" + log + ")";
  }
  return std::nullopt;
}

}  // namespace tambrel
