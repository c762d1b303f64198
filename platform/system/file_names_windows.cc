#include "platform/system/file_names.h"

#include <windows.h>

namespace ktsys {

SystemError replaceFile(const std::string& from, const std::string& to) {
  // Write-through: the rename is on the disk when the call returns.
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return lastSystemError("MoveFileEx " + from + " " + to);
  return {};
}

SystemError renameWithoutReplacing(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when to exists.
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
    return lastSystemError("MoveFileEx " + from + " " + to);
  return {};
}

SystemError removeFile(const std::string& path) {
  if (!DeleteFileA(path.c_str())) return lastSystemError("DeleteFile " + path);
  return {};
}

}  // namespace ktsys
