/*
 * Lists a directory through opendir and readdir, skipping "." and "..". isRegularFile trusts
 * d_type when it says regular or anything other than a link or unknown. Otherwise it calls fstatat
 * relative to the open directory, following links.
 */
#include "platform/system/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ktsys {

struct DirectoryListing::State {
  DIR* directory = nullptr;
  // Points into memory owned by the DIR stream, so name() stays valid only until the next readdir
  // or closedir.
  const dirent* entry = nullptr;
};

DirectoryListing::DirectoryListing(const std::string& directory) : state_(std::make_unique<State>()) {
  state_->directory = ::opendir(directory.c_str());
}

DirectoryListing::~DirectoryListing() {
  if (state_->directory != nullptr) ::closedir(state_->directory);
}

bool DirectoryListing::opened() const { return state_->directory != nullptr; }

bool DirectoryListing::next() {
  if (state_->directory == nullptr) return false;
  while ((state_->entry = ::readdir(state_->directory)) != nullptr) {
    const std::string_view name = state_->entry->d_name;
    if (name != "." && name != "..") return true;
  }
  return false;
}

std::string_view DirectoryListing::name() const { return state_->entry->d_name; }

bool DirectoryListing::isRegularFile() const {
  const unsigned char type = state_->entry->d_type;
  if (type == DT_REG) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  // A link, or a file system that does not say: looked up by name, the link followed.
  struct stat status {};
  return ::fstatat(::dirfd(state_->directory), state_->entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

}  // namespace ktsys
