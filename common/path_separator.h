#pragma once

namespace common {

// The separator between directories in paths this build handles. The
// original platform's paths use '\\'; a build for it would change only this.
inline constexpr char kPathSeparator = '/';

}  // namespace common
