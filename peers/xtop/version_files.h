// Version files: the session keeps every saved state of a model as name.ext.N
// (N from 1, the newest highest) beside the unnumbered name.ext, and a trail
// replay records its trails the same way (trail.txt.N).
#pragma once

#include <filesystem>
#include <string_view>

namespace xtop {

// The highest N of the entries `fileName`.N in `directory`; 0 when there is
// none or the directory cannot be listed. N is a decimal number without sign or
// leading zero that fits an int; names compare exactly (case counts). Every kind
// of entry counts, so that the next version is never a name already in use.
int highestVersion(const std::filesystem::path& directory, std::string_view fileName);

}  // namespace xtop
