#include "platform/system/file_status.h"

#include <windows.h>

#include "platform/system/file_status_windows.h"

namespace ktsys {

std::optional<FileStatus> linkStatus(const std::string& path) {
  // The attributes of the entry itself: a reparse point is not followed here.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return fileStatusOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow);
}

SystemError setPermissions(const std::string& path, Permissions permissions) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastSystemError("GetFileAttributes " + path);
  DWORD wanted = (permissions & kOwnerWrite) != 0 ? attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}
                                                  : attributes | FILE_ATTRIBUTE_READONLY;
  // No attribute at all is written as the normal one.
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (wanted != attributes && !SetFileAttributesA(path.c_str(), wanted))
    return lastSystemError("SetFileAttributes " + path);
  return {};
}

}  // namespace ktsys
