// How paths of this platform begin: whether a path is absolute, how long its root is, and
// a relative path made whole.
//
// POSIX: a path is absolute when it starts with '/', which is its root.
// Windows: a drive ("C:") or a network share ("\\server\share") followed by a separator is
// absolute ("C:\models", "\\server\share\models"). A path that starts with one separator
// ("\models") is rooted on the current drive, and "C:models" is relative to the current
// directory of drive C: neither is absolute. The platform reads '/' in a root as it reads
// '\', so both count there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ktsys {

// True when `path` names the same file whatever the current directory (and drive) is.
bool isAbsolutePath(std::string_view path);

// The length of the root `path` starts with, its separator included; 0 for a path
// relative to the current directory. POSIX: 1 for "/m". Windows: 3 for "C:\m", 2 for
// "C:m", 1 for "\m", and "\\server\share\" for a path on a network share. A directory
// split off a path is never shorter than its root: the root is the directory of a file
// right in it ("C:\" of "C:\a.prt").
std::size_t pathRootLength(std::string_view path);

// What `path` names when `directory`, an absolute path, is the current directory: `path`
// itself when it is absolute (or `directory` is empty), else `directory` joined to it with
// one separator. Windows: a path rooted on the current drive takes the drive (or share) of
// `directory`; "C:m" is joined to `directory` when that is on drive C, and left as it is
// otherwise (the current directory of another drive is not known here).
std::string resolvePath(std::string_view directory, std::string_view path);

}  // namespace ktsys
