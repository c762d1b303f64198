// The version files of a model: the CAD system writes a model to name.ext.N, N its
// version, and the document-management side works with the unnumbered name.ext beside
// them. These functions find the newest version and copy it onto the unnumbered file.
#pragma once

#include <cstddef>
#include <string>

namespace karvo {

// The unit in which a model file is copied.
inline constexpr std::size_t kCopyBlockSize = 4096;

struct VersionFile {
  bool found = false;  // at least one version file exists
  long version = 0;    // the highest version found (plus one when bumped)
  std::string path;    // path, ".", the version number
};

// Looks at the regular files named path + "." + something in path's directory. The
// version of each is the text after its last dot read as a decimal number (leading
// digits, anything else counts 0); the result names the highest one, 0 when there is
// none, plus one when bump is set.
VersionFile FindVersionFile(const std::string& path, bool bump);

// Makes target hold the bytes of source. A regular target that already holds them is
// left alone (nothing written, same file); otherwise the copy is written to a temporary
// file beside target and renamed over it, so target is either the complete copy or left
// as it was, whatever fails; an existing regular target keeps its permission bits.
// A symbolic link at target is never followed: the link itself is replaced by the copy,
// what it names is left as it was, and a line on standard error (the server's log) says
// so, or says that the link could not be replaced. Fails when source is not a regular
// file, or target exists and is neither a regular file nor a link. True only when
// target holds the complete copy.
bool CopyModelFile(const std::string& source, const std::string& target);

// Gives an existing regular file that its owner may not write (the platform's
// read-only mark) the owner's write permission; nothing else. Failures are ignored.
void makeWritable(const std::string& path);

}  // namespace karvo
