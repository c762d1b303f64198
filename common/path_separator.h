#pragma once

#include "platform/system/path_separator.h"

namespace common {

// The separator between directories in paths this build handles: '\\' on Windows, as
// the original platform's paths have it, '/' elsewhere.
inline constexpr char kPathSeparator = ktsys::kPathSeparator;

}  // namespace common
