// A private directory (mode 0700) for a fuzz target's files, removed with
// everything in it when the object goes, or, when the process died first, by
// the next process that makes one for the same purpose. Targets keep one for
// the whole process, as a function-local static, and clean it between inputs.
#pragma once

#include <filesystem>
#include <string_view>

namespace fuzz {

class ScratchDirectory {
 public:
  // `purpose` becomes part of the directory's name. Aborts when no directory
  // can be made: a target cannot run without it.
  explicit ScratchDirectory(std::string_view purpose);
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace fuzz
