// Copies the CAD system's output files of a session into the two CAD output logs.
#pragma once

#include <cstddef>
#include <string>

namespace tambrel {

// The longest line copied, in characters; a longer line is copied cut and ends the copy
// of its file.
inline constexpr std::size_t kMaxOutputLineLength = 8191;

// Copies the lines of directory/std.out to the std.out log and of directory/std.err to
// the std.err log; a missing file gives "No information." and a blank line there. True
// only when both were found and copied. Never throws.
bool logProEOutput(const std::string& directory);

}  // namespace tambrel
