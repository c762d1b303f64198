#include "platform/system/temp_path.h"

#include <cstdlib>

namespace ktsys {

namespace {

constexpr const char* kDefaultTempDirectory = "/tmp";

}  // namespace

std::string tempPath() {
  const char* variable = std::getenv("TMPDIR");
  std::string path = variable != nullptr && *variable != '\0' ? variable : kDefaultTempDirectory;
  // Callers append a file name directly, so the separator must be there, and only once.
  while (!path.empty() && path.back() == '/') path.pop_back();
  path += '/';
  return path;
}

}  // namespace ktsys
