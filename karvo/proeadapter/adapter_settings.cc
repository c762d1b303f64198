// The settings file an adapter is handed: where the CAD system's start file is and how
// long its operations may take.
#include <cstdio>
#include <string>
#include <utility>

#include "common/profile_reader.h"
#include "platform/profile/profile_file.h"
#include "karvo/proeadapter/adapter_text.h"
#include "karvo/proeadapter/proe_adapter.h"

namespace karvo {

namespace {

// A text value; one that does not fit the field is refused (read as empty) instead of
// being cut into another path.
std::string readText(const char* section, const char* key, const std::string& file) {
  std::string value = ktprofile::readProfileString(section, key, "", file, common::kPathBufferSize + 1);
  return value.size() <= kMaxTextLength ? value : std::string();
}

// A time limit. The value is read one character past what the buffer keeps, so that a
// number running past the buffer is seen: it is refused (read as 0, as a value without a
// number is) rather than cut into another number. The batch tool judges the key the same
// way before it hands this file over.
LONG readTimeout(const char* key, const std::string& file) {
  const std::string value = ktprofile::readProfileString("Watchdog", key, "", file, common::kTimeoutBufferSize + 1);
  return static_cast<LONG>(common::parseLongWithin(value, common::kTimeoutBufferSize - 1).value_or(0));
}

// A limit of 0 or less gives the watchdog no limit: an operation that hangs is never
// ended. The server log says so each time a settings file is read, for the two limits
// that operations use.
void reportMissingLimits(const std::string& file, LONG initTimeout, LONG operationTimeout) {
  std::string limits;
  const std::pair<const char*, LONG> used[] = {{"init.timeout", initTimeout}, {"operation.timeout", operationTimeout}};
  for (const auto& [key, limit] : used) {
    if (limit > 0) continue;
    if (!limits.empty()) limits += ", ";
    limits += std::string(key) + " read as " + std::to_string(limit);
  }
  if (limits.empty()) return;
  const std::string line = "karvo: no watchdog time limit from \"" + file + "\": " + limits +
                           "; an operation that hangs will not be ended\n";
  std::fwrite(line.data(), 1, line.size(), stderr);  // unbuffered: the line goes out at once
}

}  // namespace

HRESULT PROEAdapter::SetStartFile(BSTR startfile) {
  // An absent or over-long path names no file: every key then reads as missing.
  const std::optional<std::string> path = narrowText(startfile);
  const std::string file = path && fitsTextField(path) ? *path : std::string();
  StartFile = readText("Initialization", "init.file", file);
  InitTimeout = readTimeout("init.timeout", file);
  ModelTimeout = readTimeout("model.timeout", file);
  OperationTimeout = readTimeout("operation.timeout", file);
  SearchPath1 = readText("SearchPaths", "search.path.1", file);
  SearchPath2 = readText("SearchPaths", "search.path.2", file);
  ResourceFile = readText("Resources", "proe.resource", file);
  reportMissingLimits(file, InitTimeout, OperationTimeout);
  return S_OK;
}

}  // namespace karvo
