#include "platform/system/temp_path.h"

#include <windows.h>

namespace ktsys {

std::string tempPath() {
  // The platform's answer already ends with its separator.
  const DWORD needed = GetTempPathA(0, nullptr);
  if (needed == 0) return {};
  std::string path(needed, '\0');
  const DWORD length = GetTempPathA(needed, path.data());
  path.resize(length < needed ? length : 0);
  return path;
}

}  // namespace ktsys
