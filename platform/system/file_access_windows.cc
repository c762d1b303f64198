#include "platform/system/file_access.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace ktsys {

namespace {

// A stream over a handle; the handle is closed with the stream, or here when no stream
// could be made.
std::FILE* streamOf(HANDLE handle, int flags, const char* mode) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

HANDLE openForReading(const std::string& path) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  // Backup semantics open a directory too, as POSIX does: it can be read, as a listing.
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool canOpenForReading(const std::string& path) {
  const HANDLE handle = openForReading(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

std::FILE* openRegularFileForReading(const std::string& path) {
  const HANDLE handle = openForReading(path);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // A disk file, not a pipe, a device or a directory.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    return nullptr;
  }
  return streamOf(handle, _O_RDONLY | _O_BINARY, "rb");
}

std::FILE* createForAppending(const std::string& path) {
  if (path.empty()) return nullptr;
  const HANDLE handle =
      CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return streamOf(handle, _O_WRONLY | _O_APPEND | _O_BINARY, "ab");
}

std::FILE* createOwnFileNoFollow(const std::string& path) {
  if (path.empty()) return nullptr;
  // A link (a reparse point) at the name is refused rather than followed.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return nullptr;
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return streamOf(handle, _O_WRONLY | _O_BINARY, "wb");
}

}  // namespace ktsys
