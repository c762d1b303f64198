#include "platform/system/file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <limits>
#include <random>

#include "platform/system/file_status_windows.h"

namespace ktsys {

namespace {

// Other handles may read, write, rename and delete the file while it is open, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Writing, with what status() and setPermissions() need to read the attributes.
constexpr DWORD kWriteAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
// The most one ReadFile or WriteFile call takes.
constexpr std::size_t kMostPerCall = std::numeric_limits<DWORD>::max();

constexpr std::string_view kNameCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kUniqueLength = 6;
// A name that exists is never taken over; another is drawn, this many times at most.
constexpr int kUniqueAttempts = 100;

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// New files: the read-only mark stands for a missing owner's write bit.
DWORD attributesFor(Permissions permissions) {
  return (permissions & kOwnerWrite) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

// The flags of the C runtime's descriptor for a stream mode.
int descriptorFlags(std::string_view mode) {
  int flags = _O_BINARY;
  if (mode.find('+') != std::string_view::npos)
    flags |= _O_RDWR;
  else if (mode.starts_with('r'))
    flags |= _O_RDONLY;
  else
    flags |= _O_WRONLY;
  if (mode.starts_with('a')) flags |= _O_APPEND;
  return flags;
}

}  // namespace

void File::release(Handle handle) {
  if (handle != kNoHandle) CloseHandle(handleOf(handle));
}

File File::openForReading(const std::string& path, Links links) {
  // Backup semantics open a directory too, as POSIX does; the caller looks at status().
  DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  if (links == Links::kRefuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File(lastSystemError("CreateFile " + path));
  File file(reinterpret_cast<Handle>(handle));
  if (links == Links::kRefuse) {
    // What was opened is the reparse point itself when there is one: refused.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return File(lastSystemError("GetFileInformation " + path));
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return File(SystemError{ERROR_CANT_RESOLVE_FILENAME, "CreateFile " + path + ": a link, not followed"});
  }
  return file;
}

File File::createNew(const std::string& path) {
  const HANDLE handle =
      CreateFileA(path.c_str(), kWriteAccess, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File(lastSystemError("CreateFile " + path));
  return File(reinterpret_cast<Handle>(handle));
}

File File::createOrEmpty(const std::string& path, Permissions permissions) {
  const HANDLE handle = CreateFileA(path.c_str(), kWriteAccess, kShareAll, nullptr, CREATE_ALWAYS,
                                    attributesFor(permissions), nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File(lastSystemError("CreateFile " + path));
  return File(reinterpret_cast<Handle>(handle));
}

File File::openForAppending(const std::string& path, Permissions permissions) {
  // Append access alone: the system puts every write at the end, whoever else appends.
  const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
  const HANDLE handle =
      CreateFileA(path.c_str(), access, kShareAll, nullptr, OPEN_ALWAYS, attributesFor(permissions), nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File(lastSystemError("CreateFile " + path));
  return File(reinterpret_cast<Handle>(handle));
}

File File::createUnique(const std::string& prefix, std::string& path) {
  std::random_device entropy;
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  std::string candidate;
  for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
    candidate = prefix;
    for (int i = 0; i < kUniqueLength; ++i) candidate += kNameCharacters[pick(entropy)];
    File file = createNew(candidate);
    if (file.isOpen()) {
      path = candidate;
      return file;
    }
    if (!isNameTaken(file.error())) return file;
  }
  return File(SystemError{ERROR_FILE_EXISTS, "CreateFile " + candidate + ": no free name"});
}

SystemError File::read(char* data, std::size_t size, std::size_t& got) {
  got = 0;
  DWORD n = 0;
  if (!ReadFile(handleOf(handle_), data, static_cast<DWORD>(std::min(size, kMostPerCall)), &n, nullptr)) {
    // The writer of a pipe has gone: the end, as on POSIX.
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return {};
    return lastSystemError("ReadFile");
  }
  got = n;
  return {};
}

SystemError File::readAt(std::uint64_t offset, char* data, std::size_t size, std::size_t& got) {
  got = 0;
  // A read at an offset moves a synchronous handle's position: it is put back afterwards.
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handleOf(handle_), LARGE_INTEGER{}, &position, FILE_CURRENT))
    return lastSystemError("SetFilePointerEx");
  SystemError error;
  while (got < size) {
    const std::uint64_t at = offset + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    if (!ReadFile(handleOf(handle_), data + got, static_cast<DWORD>(std::min(size - got, kMostPerCall)), &n,
                  &where)) {
      if (GetLastError() != ERROR_HANDLE_EOF) error = lastSystemError("ReadFile");
      break;
    }
    if (n == 0) break;
    got += n;
  }
  if (!SetFilePointerEx(handleOf(handle_), position, nullptr, FILE_BEGIN) && !error)
    error = lastSystemError("SetFilePointerEx");
  return error;
}

SystemError File::write(std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    if (!WriteFile(handleOf(handle_), data.data(), static_cast<DWORD>(std::min(data.size(), kMostPerCall)), &n,
                   nullptr))
      return lastSystemError("WriteFile");
    if (n == 0) return SystemError{ERROR_DISK_FULL, "WriteFile: no progress"};
    data.remove_prefix(n);
  }
  return {};
}

SystemError File::status(FileStatus& status) const {
  // A pipe or a device has no file information of its own.
  if (GetFileType(handleOf(handle_)) != FILE_TYPE_DISK) {
    status = FileStatus{};
    return {};
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handleOf(handle_), &information)) return lastSystemError("GetFileInformation");
  status = fileStatusOf(information.dwFileAttributes, information.nFileSizeHigh, information.nFileSizeLow);
  return {};
}

SystemError File::setPermissions(Permissions permissions) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(handleOf(handle_), FileBasicInfo, &basic, sizeof basic))
    return lastSystemError("GetFileInformationByHandleEx");
  DWORD wanted = (permissions & kOwnerWrite) != 0 ? basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}
                                                  : basic.FileAttributes | FILE_ATTRIBUTE_READONLY;
  // No attribute at all is written as the normal one (0 would mean "leave as it is").
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (wanted == basic.FileAttributes) return {};
  basic.FileAttributes = wanted;
  // The times stay: 0 leaves each as it is.
  basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart =
      basic.ChangeTime.QuadPart = 0;
  if (!SetFileInformationByHandle(handleOf(handle_), FileBasicInfo, &basic, sizeof basic))
    return lastSystemError("SetFileInformationByHandle");
  return {};
}

SystemError File::syncToDisk() {
  if (!FlushFileBuffers(handleOf(handle_))) return lastSystemError("FlushFileBuffers");
  return {};
}

SystemError File::close() {
  const HANDLE handle = handleOf(handle_);
  handle_ = kNoHandle;
  if (!CloseHandle(handle)) return lastSystemError("CloseHandle");
  return {};
}

std::FILE* File::intoStream(const char* mode) {
  const HANDLE handle = handleOf(handle_);
  handle_ = kNoHandle;
  // The C runtime reports through errno, not the platform's last error.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), descriptorFlags(mode));
  if (fd < 0) {
    error_ = SystemError{ERROR_TOO_MANY_OPEN_FILES, "_open_osfhandle: no descriptor free"};
    CloseHandle(handle);
    return nullptr;
  }
  // Binary: the bytes as they are, without CR LF for LF.
  std::string binaryMode = mode;
  if (binaryMode.find('b') == std::string::npos) binaryMode += 'b';
  std::FILE* stream = _fdopen(fd, binaryMode.c_str());
  if (stream == nullptr) {
    error_ = SystemError{ERROR_NOT_ENOUGH_MEMORY, "_fdopen: no stream made"};
    _close(fd);
  }
  return stream;
}

}  // namespace ktsys
