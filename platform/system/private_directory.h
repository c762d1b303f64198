// A directory of one run's own under the temporary directory, for work files that other
// users of the machine must neither read nor plant (a program started there writes its
// output into it).
#pragma once

#include <string>
#include <string_view>

#include "platform/system/process.h"

namespace ktsys {

class PrivateDirectory {
 public:
  // Makes a fresh directory tempPath() + prefix + random characters that only its owner
  // may enter, read or write (POSIX: mode 0700; Windows: it inherits the access list of
  // the user's own temporary directory). made() tells whether it was made; error() why
  // not.
  explicit PrivateDirectory(std::string_view prefix);
  // Removes the directory and everything in it; links inside are removed, not followed.
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  bool made() const { return !path_.empty(); }
  // The directory, ending with its separator so that a file name can follow directly; empty
  // when it could not be made.
  const std::string& path() const { return path_; }
  const SystemError& error() const { return error_; }

 private:
  std::string path_;
  SystemError error_;
};

}  // namespace ktsys
