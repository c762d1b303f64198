// A temporary installation for karvo: the start script of the CAD stand-in and the
// kit's message executable where karvo looks for them, a loadpoint, the adapter's
// settings file, and sets of models in the stand-in's file format. Everything is
// removed with the object.
#pragma once

#include <filesystem>

namespace bench {

class BenchInstallation {
 public:
  // sets assemblies, each in a directory of its own with its parts: components parts,
  // every model with parameters parameters of the four value types.
  BenchInstallation(int sets, int components, int parameters);
  ~BenchInstallation();
  BenchInstallation(const BenchInstallation&) = delete;
  BenchInstallation& operator=(const BenchInstallation&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path loadpoint() const { return dir_ / "loadpoint"; }
  std::filesystem::path settingsFile() const { return dir_ / "adapter.ini"; }
  std::filesystem::path assembly(int set) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace bench
