/*
 * Looks at a name with lstat, so a link reports itself rather than what it names, and sets
 * permission bits by name with chmod, which does follow a link.
 */
#include "platform/system/file_status.h"

#include <sys/stat.h>

#include "platform/system/file_status_posix.h"

namespace ktsys {

std::optional<FileStatus> linkStatus(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return fileStatusOf(info);
}

SystemError setPermissions(const std::string& path, Permissions permissions) {
  if (::chmod(path.c_str(), static_cast<mode_t>(permissions)) != 0) return lastSystemError("chmod " + path);
  return {};
}

}  // namespace ktsys
