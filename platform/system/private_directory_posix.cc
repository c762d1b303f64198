#include "platform/system/private_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/system/temp_path.h"

namespace ktsys {

namespace {

// mkdtemp replaces these with random characters.
constexpr std::string_view kUniqueSuffix = "XXXXXX";

}  // namespace

PrivateDirectory::PrivateDirectory(std::string_view prefix) {
  std::string pattern = tempPath();
  pattern += prefix;
  pattern += kUniqueSuffix;
  // mkdtemp makes the directory with mode 0700 and never reuses an existing name, so a
  // name planted beforehand cannot be taken over.
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int code = errno;
    error_ = SystemError{code, "cannot make a directory " + pattern + ": " + std::strerror(code)};
    return;
  }
  path_ = pattern + '/';
}

PrivateDirectory::~PrivateDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace ktsys
