// A kit session against the real xtop.exe, in a temporary directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/toolkit/toolkit.h"

namespace toolkit::testing {

// A directory of the owner's only, below the temporary directory ($TMPDIR or
// /tmp; the platform's on Windows), that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  // Writes a file (creating directories on the way) and returns its path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

// The xtop.exe of this build (found through KT_BIN_DIR).
std::string xtopPath();

// A model file's text: the header, the type line, `body` and the end line.
std::string modelText(std::string_view type, std::string_view body = "");

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// A directory as the kit reports it: ending in the platform's separator.
std::u16string kitDirectory(const std::filesystem::path& directory);

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a session of xtop.exe in work(), with `config` as its configuration
  // when given.
  Status start(std::string_view config = "");
  // Starts, and makes models() the current directory.
  void startInModels(std::string_view config = "");

  std::filesystem::path work() const { return dir_.path() / "work"; }
  std::filesystem::path models() const { return dir_.path() / "models"; }
  // Writes a model file into models().
  std::filesystem::path writeModel(std::string_view fileName, std::string_view type,
                                   std::string_view body = "");

  ProMdl retrieve(std::u16string_view name, ProMdlType type);
  ProModelitem itemOf(ProMdl mdl);

  TempDir dir_;
  std::unique_ptr<ProcessToolkit> kit_;
};

}  // namespace toolkit::testing
