// What a name in the file system is, and its permission bits, looked at without opening
// it and without following a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/system_error.h"

namespace ktsys {

// Permission bits as POSIX writes them (0644: the owner reads and writes, the others
// read). Windows keeps one of them, the owner's write bit, as the file's read-only mark:
// it reads as 0444 for a file with the mark and 0666 without; on setting, every bit
// but kOwnerWrite is ignored.
using Permissions = unsigned;
inline constexpr Permissions kOwnerWrite = 0200;

enum class FileKind { kRegular, kDirectory, kLink, kOther };

struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;  // of a regular file; unspecified for the others
  Permissions permissions = 0;
};

// The entry at path itself: a link is a link here, not what it names (Windows: any
// reparse point counts as a link). Nothing when there is no entry or it cannot be looked
// at.
std::optional<FileStatus> linkStatus(const std::string& path);

// Gives the file at path these permission bits. A link at path: POSIX changes what it
// names, Windows the link's own mark.
SystemError setPermissions(const std::string& path, Permissions permissions);

}  // namespace ktsys
