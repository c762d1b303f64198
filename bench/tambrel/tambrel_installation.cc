/*
 * Builds a throwaway tambrel installation in a fresh directory under the system temp area and
 * removes it again with the object. The constructor makes a unique root and has layOut fill it. If
 * layout throws, the half-built tree is removed before the exception goes on, because the
 * destructor never runs for a constructor that threw. The writers that follow put tambrel.ini,
 * files.txt or any named file into the install directory. Each goes through write, which creates
 * missing parent directories and throws when the flush fails.
 */
#include "bench/tambrel/tambrel_installation.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "platform/automation/tests/sandbox.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// The templates pass 2 reads, as the example installation ships them.
constexpr const char* kTemplates[] = {"wildfire_trail_template.txt", "wildfire_verify_template.txt",
                                      "2001_trail_template.txt", "2001_verify_template.txt"};
// Limits in seconds far above any healthy operation: the watchdog only stops a hang.
constexpr std::string_view kWatchdogSection = "[Watchdog]\ninit.timeout=60\noperation.timeout=60\n";

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Checking the flush rather than the open catches both a file that could not be created and a
  // write that failed; either one throws with the path.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

TambrelInstallation::TambrelInstallation() {
  std::string pattern = (fs::temp_directory_path() / "kt_tambrel_bench_XXXXXX").string();
  // mkdtemp replaces the six X in place with a unique suffix and creates the directory, so the
  // pattern string itself becomes the root.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  try {
    layOut();
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    throw;
  }
}

void TambrelInstallation::layOut() const {
  write(startScript(),
        "#!/bin/sh\nexec \"" + fs::absolute(automation::testing::binary("xtop.exe")).string() + "\" \"$@\"\n");
  // With the default replace option, owner_all sets exactly read, write and execute for the owner
  // and clears every other bit, which is enough to run the script.
  fs::permissions(startScript(), fs::perms::owner_all);
  // karvo derives the kit's message executable from the start script's path.
  write(root_ / "proe/i486_nt/obj/pro_comm_msg.exe", "");
  for (const fs::path& dir : {installDir(), loadpoint() / "logs", tempDir(), modelsDir()}) fs::create_directories(dir);
  for (const char* name : kTemplates) fs::copy_file(fs::path(KT_EXAMPLES_DIR) / name, installDir() / name);
}

TambrelInstallation::~TambrelInstallation() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void TambrelInstallation::writeIni(std::string_view options) const {
  writeFile("tambrel.ini", "[Initialization]\ninit.file=" + startScript().string() + "\n[Tambrel Options]\n" +
                               std::string(options) + "\n" + std::string(kWatchdogSection));
}

void TambrelInstallation::writeFile(const std::string& name, std::string_view text) const {
  write(installDir() / name, text);
}

void TambrelInstallation::writeList(const std::vector<fs::path>& files) const {
  std::string list;
  for (const fs::path& file : files) list += file.string() + "\n";
  writeFile("files.txt", list);
}

void TambrelInstallation::clearTempDir() const {
  // Unlike the destructor, this remove_all has no error code to swallow failures, so a directory
  // that cannot be emptied throws.
  fs::remove_all(tempDir());
  fs::create_directories(tempDir());
}

}  // namespace bench
