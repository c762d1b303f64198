// The session's own output files, std.out and std.err, in its working directory.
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

 private:
  std::ofstream out_;
  std::ofstream err_;
};

}  // namespace xtop
