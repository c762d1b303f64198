/*
 * Helpers for tests of the logs. There is one directory for the two CAD output logs that lasts for
 * the whole program, and an ini text that names those logs. There are raw file read, write and
 * size helpers. RunDirectory makes a scratch directory the working directory for one test.
 */
#include "tambrel/driver/log_testing.h"

#include <fstream>
#include <iterator>

#include "tambrel/driver/log.h"

namespace tambrel::log_testing {

namespace fs = std::filesystem;

fs::path proeLogDirectory() {
  // A function-local static: it is built on the first call and kept to the end of the program, so
  // every test gets the same directory.
  static const ktsys::testing::ScratchDirectory directory("tambrel_proe_logs_");
  return directory.path();
}

fs::path proeStdOutLog() { return proeLogDirectory() / "std.out.log"; }
fs::path proeStdErrLog() { return proeLogDirectory() / "std.err.log"; }

std::string logSettings(std::string_view options) {
  return "[Tambrel Options]\nstd.out.log = " + proeStdOutLog().string() + "\nstd.err.log = " +
         proeStdErrLog().string() + "\n" + std::string(options);
}

void writeFile(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const fs::path& path, std::uintmax_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uintmax_t sizeOf(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  // The error_code overload keeps a missing file from throwing, so a log not yet written counts as
  // size 0 and readFile later starts at its beginning.
  return error ? 0 : size;
}

RunDirectory::RunDirectory(const std::string& prefix) : scratch_(prefix), previous_(fs::current_path()) {
  fs::current_path(scratch_.path());
}

RunDirectory::~RunDirectory() {
  // Before the directory goes: Windows removes neither open files nor the working directory.
  closeLogFiles();
  // scratch_ is destroyed only after this body, so by then the logs are closed and the working
  // directory points elsewhere.
  fs::current_path(previous_);
}

}  // namespace tambrel::log_testing
