// For the Windows implementations of this layer only: a FileStatus from a file's
// attributes and size.
#pragma once

#include <windows.h>

#include "platform/system/file_status.h"

namespace ktsys {

inline FileStatus fileStatusOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow) {
  // How the read-only mark reads as permission bits.
  constexpr Permissions kReadOnly = 0444;
  constexpr Permissions kWritable = 0666;
  FileStatus status;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    status.kind = FileKind::kLink;
  else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    status.kind = FileKind::kDirectory;
  else
    status.kind = FileKind::kRegular;
  status.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
  status.permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? kReadOnly : kWritable;
  return status;
}

}  // namespace ktsys
