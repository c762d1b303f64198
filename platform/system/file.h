// An open file for the code that needs more than a stream gives: reading at an offset,
// the permission bits of what was opened, a flush to the disk itself, creating a name
// that must not exist yet, not following a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system/file_status.h"
#include "platform/system/system_error.h"

namespace ktsys {

// Whether opening follows a link at the name, or fails on it.
enum class Links { kFollow, kRefuse };

// One open file, closed when the object goes. Not shared between threads. Each way of
// opening gives an object that is open, or that holds in error() what kept it from
// opening. Every call works on the open file, not on the name it was opened by (which
// may name another file by then). The file is closed on both platforms when this
// process starts another program.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // For reading, without waiting for what path is (a FIFO without a writer, a device):
  // what was opened may be anything, also a directory, so status() tells whether it is
  // a regular file before it is read as one.
  static File openForReading(const std::string& path, Links links = Links::kFollow);
  // Creates path for writing; fails when anything has that name already (isNameTaken
  // tells), a link included. Permissions: what new files get (POSIX: 0666 less the
  // umask; Windows: the directory's access list).
  static File createNew(const std::string& path);
  // Creates path, or empties the file there, for writing; a new file gets permissions
  // (POSIX: less the umask).
  static File createOrEmpty(const std::string& path, Permissions permissions);
  // Opens path for appending, creating it with permissions (POSIX: less the umask) when
  // it is missing; what it holds stays. Each write goes to the end of the file in one
  // piece, also when other processes append to it at the same time.
  static File openForAppending(const std::string& path, Permissions permissions);
  // Creates a file that did not exist, named prefix followed by random characters, for
  // writing, and sets path to its name. POSIX: only its owner may read or write it (mode
  // 0600, whatever the umask); Windows: it gets the directory's access list.
  static File createUnique(const std::string& prefix, std::string& path);

  bool isOpen() const { return handle_ != kNoHandle; }
  // Why the file could not be opened, or why intoStream failed; success otherwise.
  const SystemError& error() const { return error_; }

  // Reads up to size bytes at the current position and moves it on; got is 0 at the
  // end of the file.
  SystemError read(char* data, std::size_t size, std::size_t& got);
  // Reads size bytes at offset, fewer only where the file ends. The current position
  // stays where it was.
  SystemError readAt(std::uint64_t offset, char* data, std::size_t size, std::size_t& got);
  // Writes all of data at the current position (at the end when opened for appending),
  // in one piece where the platform allows it.
  SystemError write(std::string_view data);
  // What was opened (a link opened is what it names, unless refused).
  SystemError status(FileStatus& status) const;
  // Gives the open file these permission bits (see Permissions). REQUIRES: the file was
  // opened for writing or appending (Windows changes attributes only through such a handle).
  SystemError setPermissions(Permissions permissions);
  // Has what was written handed to the disk itself, so that it survives a crash of the
  // system, not only of this process.
  SystemError syncToDisk();
  // Closes now and says whether that succeeded: a write the system had deferred can fail
  // here. The object is closed afterwards either way.
  SystemError close();
  // Hands the open file over to a stream opened with mode ("r", "w", "a", ...), which
  // owns it from then on, at the current position; bytes pass unchanged (no line-end
  // translation). Null when no stream could be made: the file is closed then, and
  // error() tells why. REQUIRES: isOpen().
  std::FILE* intoStream(const char* mode);

 private:
  // A descriptor (POSIX) or a handle (Windows); -1 is "none" on both.
  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;

  explicit File(Handle handle) : handle_(handle) {}
  explicit File(SystemError error) : error_(std::move(error)) {}
  static void release(Handle handle);

  Handle handle_ = kNoHandle;
  SystemError error_;
};

}  // namespace ktsys
