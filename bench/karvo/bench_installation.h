// A temporary installation for karvo: the start script of the CAD stand-in and the
// kit's message executable where karvo looks for them, a loadpoint, the adapter's
// settings file, and sets of models in the stand-in's file format, some of them as the
// CAD system's version files. Everything is removed with the object.
#pragma once

#include <filesystem>

namespace bench {

class BenchInstallation {
 public:
  // sets assemblies, each in a directory of its own with its parts: components parts,
  // every model with parameters parameters of the four value types. versionedSets more
  // of the same shape, their models under other names and stored only as version files
  // (name.ext.1), so that karvo makes and refreshes the unnumbered copies.
  BenchInstallation(int sets, int versionedSets, int components, int parameters);
  ~BenchInstallation();
  BenchInstallation(const BenchInstallation&) = delete;
  BenchInstallation& operator=(const BenchInstallation&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path loadpoint() const { return dir_ / "loadpoint"; }
  std::filesystem::path settingsFile() const { return dir_ / "adapter.ini"; }
  std::filesystem::path assembly(int set) const;
  // The unnumbered name a client opens; on disk there is only name.asm.1 at first.
  std::filesystem::path versionedAssembly(int set) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace bench
