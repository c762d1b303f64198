// The settings file an adapter is handed: where the CAD system's start file is and how
// long its operations may take.
#include "common/profile_reader.h"
#include "karvo/proeadapter/adapter_text.h"
#include "karvo/proeadapter/proe_adapter.h"

namespace karvo {

namespace {

// A text value; one that does not fit the field is refused (read as empty) instead of
// being cut into another path.
std::string readText(const char* section, const char* key, const std::string& file) {
  std::string value = common::readProfileString(section, key, "", file, common::kPathBufferSize + 1);
  return value.size() <= kMaxTextLength ? value : std::string();
}

LONG readTimeout(const char* key, const std::string& file) {
  return static_cast<LONG>(common::parseLong(common::readProfileString("Watchdog", key, "", file,
                                                                       common::kTimeoutBufferSize)));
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
  return S_OK;
}

}  // namespace karvo
