// The session's own output files, std.out and std.err. They start in the
// working directory and follow the session's current directory, so that the
// output of a batch lies beside the models it works on.
#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

namespace xtop {

class OutputLog {
 public:
  // Creates (or empties) std.out and std.err in `directory`. Files that cannot
  // be created leave that output silent.
  explicit OutputLog(const std::filesystem::path& directory);
  OutputLog(const OutputLog&) = delete;
  OutputLog& operator=(const OutputLog&) = delete;

  // One line each, written through at once so that a crash loses nothing.
  void info(std::string_view line);
  void error(std::string_view line);

  // Continues both files in `directory`: opened there for appending, created
  // when missing; what was written before stays where it was. When either
  // cannot be opened both stay where they are, std.err says why, and the
  // result is false.
  bool moveTo(const std::filesystem::path& directory);

 private:
  std::ofstream out_;
  std::ofstream err_;
};

}  // namespace xtop
