// For the POSIX implementations of this layer only: a FileStatus from what stat gives.
#pragma once

#include <sys/stat.h>

#include "platform/system/file_status.h"

namespace ktsys {

inline FileStatus fileStatusOf(const struct stat& info) {
  // The bits of a mode that are permissions (with set-id and sticky), not the type.
  constexpr mode_t kPermissionBits = 07777;
  FileKind kind = FileKind::kOther;
  if (S_ISREG(info.st_mode))
    kind = FileKind::kRegular;
  else if (S_ISDIR(info.st_mode))
    kind = FileKind::kDirectory;
  else if (S_ISLNK(info.st_mode))
    kind = FileKind::kLink;
  return FileStatus{kind, static_cast<std::uint64_t>(info.st_size),
                    static_cast<Permissions>(info.st_mode & kPermissionBits)};
}

}  // namespace ktsys
