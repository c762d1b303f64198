// The separator between directories in the paths of this platform.
#pragma once

namespace ktsys {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

}  // namespace ktsys
