// A fresh directory per test for the settings files it writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/tests/scratch_directory.h"

namespace ktprofile {

class ProfileFileTest : public ::testing::Test {
 protected:
  std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  ktsys::testing::ScratchDirectory scratch_{"profile_file_"};
  const std::filesystem::path& dir_ = scratch_.path();
};

}  // namespace ktprofile
