/*
 * Lists a directory through FindFirstFileA and FindNextFileA, searching for the directory followed
 * by '*'. The call that starts the search also returns the first entry. foundNotTaken makes the
 * first next() hand that entry out before asking for another. name() and isRegularFile() read the
 * last record found. A reparse point is opened by its full path to see what it names.
 */
#include "platform/system/directory_listing.h"

#include <windows.h>

namespace ktsys {

struct DirectoryListing::State {
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA found{};
  bool foundNotTaken = false;  // the search's first entry comes with its start
  std::string directory;       // with a separator at its end, for following links
};

DirectoryListing::DirectoryListing(const std::string& directory) : state_(std::make_unique<State>()) {
  // An empty name would list the root of the current drive.
  if (directory.empty()) return;
  state_->directory = directory;
  if (directory.back() != '\\' && directory.back() != '/') state_->directory += '\\';
  // "C:\models" becomes the pattern "C:\models\*". A trailing '/' is kept, since the platform
  // reads it as '\'.
  state_->search = FindFirstFileA((state_->directory + '*').c_str(), &state_->found);
  state_->foundNotTaken = state_->search != INVALID_HANDLE_VALUE;
}

DirectoryListing::~DirectoryListing() {
  if (state_->search != INVALID_HANDLE_VALUE) FindClose(state_->search);
}

bool DirectoryListing::opened() const { return state_->search != INVALID_HANDLE_VALUE; }

bool DirectoryListing::next() {
  if (state_->search == INVALID_HANDLE_VALUE) return false;
  for (;;) {
    if (state_->foundNotTaken)
      state_->foundNotTaken = false;
    else if (!FindNextFileA(state_->search, &state_->found))
      return false;
    const std::string_view name = state_->found.cFileName;
    if (name != "." && name != "..") return true;
  }
}

std::string_view DirectoryListing::name() const { return state_->found.cFileName; }

bool DirectoryListing::isRegularFile() const {
  const DWORD attributes = state_->found.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // A link: what it names, opened through it.
  const HANDLE handle = CreateFileA((state_->directory + state_->found.cFileName).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Backup semantics let the open succeed on a directory as well. A failed open, as for a link to
  // nothing, counts as not regular.
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  // FILE_TYPE_DISK leaves out pipes and devices. A directory is then left out by its attribute.
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(handle);
  return regular;
}

}  // namespace ktsys
