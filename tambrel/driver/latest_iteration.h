// The newest saved iteration of a model file (name.ext.N with the highest N).
#pragma once

#include <string>

namespace tambrel::Util {

// Looks in the directory of `path` for the stem (path without its iteration) and the
// stem followed by "." and anything, and stores stem + "." + the highest iteration in
// `result`; the stem alone, with a warning line in the execute log, when no iteration
// exists. False when the path has no directory part or nothing matches.
bool getLatestIteratedFileName(const std::string& path, std::string& result);

}  // namespace tambrel::Util
