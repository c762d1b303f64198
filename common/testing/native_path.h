// For tests that hold on either platform: paths written with '/' in the test, turned into
// this platform's own.
#pragma once

#include <string>
#include <string_view>

#include "common/path_separator.h"

namespace common::testing {

// `path` with every '/' replaced by kPathSeparator: "/m/a.prt" is "\m\a.prt" on Windows.
inline std::string nativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '/') c = kPathSeparator;
  }
  return native;
}

}  // namespace common::testing
