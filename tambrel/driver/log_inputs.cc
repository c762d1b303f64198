#include "tambrel/driver/log_inputs.h"

#include <sys/stat.h>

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

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::vector<Input> inputsOf(const std::string& iniPath, const std::string& listArgument) {
  auto setting = [&](std::string_view key) { return Util::readIniValue(kOptionsSection, key, "", iniPath); };
  std::vector<Input> inputs{
      {"the settings file", iniPath},
      {"the list of files to process", listArgument.empty() ? setting("files.list") : listArgument},
      {"the list of parameters to designate (parameters.file)", setting("parameters.file")},
      {"the list of parameters to add (new.parameters.file)", setting("new.parameters.file")},
  };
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
  for (int target = ExecuteLog; target <= ProEStdErrLog; ++target) {
    const std::string logFile = logFileName(target, iniPath);
    for (const Input& input : inputs)
      if (sameFile(logFile, input.path)) return LogOverInput{std::string(logFileKey(target)), logFile, input.what, input.path};
  }
  return std::nullopt;
}

}  // namespace tambrel
