// How the adapter reads the paths and file names a client hands it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace karvo {

// A path split at its last separator.
struct PathParts {
  // Without the separator, but a root keeps its own: "/" of "/a.prt" ("C:\" of "C:\a.prt"
  // on Windows), which without it would name no directory (or drive C's current one).
  std::string directory;
  std::string fileName;
};

// None for a path without a separator.
std::optional<PathParts> splitPath(std::string_view path);

// A model file name split at its first dot: the model name before it and the kind, the
// (at most) three characters after it. So "bracket.prt.7" names the part "bracket".
struct ModelFileName {
  std::string modelName;
  std::string kind;
};

// None for a name without a dot.
std::optional<ModelFileName> splitModelFileName(std::string_view fileName);

// True when both paths name one existing directory, however each is written (a trailing
// separator, "..", a link on the way); false when either cannot be looked at.
bool sameDirectory(const std::string& first, const std::string& second);

}  // namespace karvo
