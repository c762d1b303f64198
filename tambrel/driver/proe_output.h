// Copies the CAD system's output files of a session into the two CAD output logs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tambrel {

// The longest line copied, in characters; a longer line is copied cut and ends the copy
// of its file.
inline constexpr std::size_t kMaxOutputLineLength = 8191;

// Copies the lines of directory/std.out to the std.out log and of directory/std.err to
// the std.err log; a missing file gives "No information." and a blank line there. True
// only when both were found and copied. Never throws.
bool logProEOutput(const std::string& directory);

// How a pass collects the CAD session's output: the directory looked in and the heading
// go to the execute log, the heading framed by a star line to both output logs, then
// logProEOutput copies the files. The messages carry module "Tambrel" and `function`.
void collectProEOutput(std::string_view function, const std::string& directory, std::string_view heading);

// Removes std.out and std.err from directory, so that the next collection there holds
// only what the CAD system wrote afterwards. Only for a directory of the run's own.
void clearProEOutput(const std::string& directory);

}  // namespace tambrel
