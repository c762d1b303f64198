// A temporary installation of tambrel as a user lays it out: the directory tambrel runs
// in (tambrel.ini, the lists, the trail templates of the example installation), the CAD
// start script with the kit's message executable beside it, a loadpoint for karvo, a
// private temporary directory and a place for models. Everything is removed with the
// object.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class TambrelInstallation {
 public:
  TambrelInstallation();
  ~TambrelInstallation();
  TambrelInstallation(const TambrelInstallation&) = delete;
  TambrelInstallation& operator=(const TambrelInstallation&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // tambrel's working directory, where it finds tambrel.ini and writes its logs.
  std::filesystem::path installDir() const { return root_ / "install"; }
  std::filesystem::path loadpoint() const { return root_ / "loadpoint"; }
  // TMPDIR of tambrel: pass 2 replays its trails there.
  std::filesystem::path tempDir() const { return root_ / "tmp"; }
  std::filesystem::path modelsDir() const { return root_ / "models"; }
  // The CAD system's start file (init.file): a script that runs xtop.exe of the build.
  std::filesystem::path startScript() const { return root_ / "proe/bin/start.sh"; }
  // Where tambrel's standard error goes.
  std::filesystem::path errorsFile() const { return root_ / "tambrel.err"; }

  // Writes tambrel.ini: section "Tambrel Options" with options, Initialization naming
  // the start script, Watchdog with limits no healthy run reaches.
  void writeIni(std::string_view options) const;
  // Writes a file of the installation directory.
  void writeFile(const std::string& name, std::string_view text) const;
  // Writes files.txt, one path a line.
  void writeList(const std::vector<std::filesystem::path>& files) const;
  // Empties the temporary directory, so that every run finds it as a fresh one.
  void clearTempDir() const;

 private:
  void layOut() const;

  std::filesystem::path root_;
};

}  // namespace bench
