#include "tambrel/driver/input_lists.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/system/absolute_path.h"
#include "tambrel/driver/latest_iteration.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/text_file.h"
#include "tambrel/driver/util.h"

namespace tambrel {

namespace {

constexpr std::string_view kModule = "Tambrel";

// Calls `use` with each line of the parameter list at `path`, the line break removed. A
// line longer than kMaxParameterLineLength gives its first characters and is the last
// one; an unopenable file gives no line.
template <typename Use>
void forEachParameterLine(const std::string& path, Use use) {
  TextFile file;
  if (!file.open(path)) return;
  std::string line;
  for (;;) {
    const TextFile::Line read = file.readLine(line, kMaxParameterLineLength);
    if (read == TextFile::Line::kNone) break;
    use(line);
    if (read == TextFile::Line::kCut || file.atEnd()) break;
  }
}

// A relative entry names a file of the installation directory, the working directory of
// the run, as the list itself does; the CAD system, which works elsewhere, needs it whole.
std::string fromInstallation(std::string name) {
  if (ktsys::isAbsolutePath(name)) return name;
  std::error_code error;
  const std::string directory = std::filesystem::current_path(error).string();
  if (error) return name;
  return ktsys::resolvePath(directory, name);
}

}  // namespace

void getInputFiles(const FileListInput* source, std::vector<std::string>& files, bool useExplicitIteration,
                   std::vector<runreport::Entry>* entries) {
  constexpr std::string_view kFunction = "getInputFiles";
  if (source == nullptr) return;
  const long count = source->getLineCount();
  for (long index = 0; index < count; ++index) {
    const std::string raw = source->getLine(index).value_or(std::string());
    std::string name = Util::trimSpaces(raw);
    if (name.empty()) {
      logMessage(ExecuteLog, kModule, kFunction, "Found empty line, ignoring as input file.", Info);
      continue;
    }
    logMessage(ExecuteLog, kModule, kFunction, "Processing input files list, finding file <" + raw + ">", Info);
    const std::string listed = name;
    name = fromInstallation(std::move(name));

    if (!useExplicitIteration) {
      std::string latest;
      if (Util::getLatestIteratedFileName(name, latest)) {
        name = std::move(latest);
        logMessage(ExecuteLog, kModule, kFunction, "Retrieved latest iteration for processing: " + name, Info);
      } else {
        // Not a reason to skip: the entry is tried under its own name.
        logMessage(ExecuteLog, kModule, kFunction, "Could not get latest iteration for " + name, Error);
      }
    }

    const bool readable = isReadable(name);
    if (entries != nullptr) entries->push_back({listed, name, readable});
    if (!readable) {
      logToBoth(ExecuteLog, kModule, kFunction, "Could not read input file " + name, Error);
      continue;
    }
    logMessage(ExecuteLog, kModule, kFunction, "Found file for processing: <" + name + ">", Info);
    files.push_back(std::move(name));
  }
}

void getParamsAndValuesToAdd(const std::string& path, std::vector<std::string>& names,
                             std::vector<std::string>& values) {
  constexpr std::string_view kFunction = "getParamsAndValuesToAdd";
  forEachParameterLine(path, [&](const std::string& line) {
    if (Util::trimSpaces(line).empty()) return;
    const std::size_t comma = line.find(',');
    const std::string_view text(line);
    std::string name = Util::toUpperCase(Util::trimSpaces(text.substr(0, comma)));
    std::string value = comma == std::string::npos ? std::string() : Util::trimSpaces(text.substr(comma + 1));
    logMessage(DesignateLog, kModule, kFunction,
               "Processing list of parameter/value pairs to add, adding " + name + "/" + value + " to list.", Info);
    names.push_back(std::move(name));
    values.push_back(std::move(value));
  });
}

void getParamsForDesignation(const std::string& path, std::vector<std::string>& names) {
  constexpr std::string_view kFunction = "getParamsForDesignation";
  forEachParameterLine(path, [&](const std::string& line) {
    std::string name = Util::toUpperCase(Util::trimSpaces(line));
    if (name.empty()) return;
    logMessage(DesignateLog, kModule, kFunction,
               "Processing list of parameters to designate, adding " + name + " to list.", Info);
    names.push_back(std::move(name));
  });
}

}  // namespace tambrel
