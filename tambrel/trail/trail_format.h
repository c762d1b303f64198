// What the generator writes and the executer reads: the layout of a verification trail
// file and its line limit.
#pragma once

#include <cstddef>
#include <string_view>

namespace tambrel {

// The longest line read from a template, a list, a trail file or a recorded trail; a
// longer one is read in pieces of this length.
inline constexpr std::size_t kMaxTrailLineLength = 8191;

// Ends each block of a trail file; every block is replayed on its own.
inline constexpr std::string_view kEndBlockLine = "--VERIFIER_END_BLOCK--";

}  // namespace tambrel
