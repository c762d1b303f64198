// For the tests of tambrel's logging and of what writes to the logs, on either platform:
// a fresh run directory per test, and the two CAD output logs, which stay open from the
// first initLogFiles to the end of the test program, in one directory of their own that
// every test's settings name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system/tests/scratch_directory.h"

namespace tambrel::log_testing {

std::filesystem::path proeLogDirectory();
std::filesystem::path proeStdOutLog();
std::filesystem::path proeStdErrLog();

// A tambrel.ini whose "Tambrel Options" name the CAD output logs as above, followed by
// `options` (lines of the same section).
std::string logSettings(std::string_view options = {});

// Writes content as it is (no line-end translation), replacing what was there.
void writeFile(const std::filesystem::path& path, std::string_view content);
// The bytes of path from `from` on; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path, std::uintmax_t from = 0);
// The size of path; 0 when there is none.
std::uintmax_t sizeOf(const std::filesystem::path& path);

// A fresh directory that is the working directory while the object lives. When it goes,
// the execute, designate and verify logs are closed (so that the next test opens its
// own), the working directory before it comes back, and the directory is removed.
class RunDirectory {
 public:
  explicit RunDirectory(const std::string& prefix);
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  const std::filesystem::path& path() const { return scratch_.path(); }

 private:
  ktsys::testing::ScratchDirectory scratch_;
  std::filesystem::path previous_;
};

}  // namespace tambrel::log_testing
