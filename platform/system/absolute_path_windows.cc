#include "platform/system/absolute_path.h"

#include "platform/system/path_separator.h"

namespace ktsys {
namespace {

// The platform takes '/' for '\' in a path.
bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithDrive(std::string_view path) { return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':'; }

// "\\server...": two separators and a name (also "\\?\" and "\\.\", which the platform
// reads the same way).
bool startsWithShare(std::string_view path) {
  return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2]);
}

// The first separator at or after `from`, or the end.
std::size_t separatorFrom(std::string_view path, std::size_t from) {
  while (from < path.size() && !isSeparator(path[from])) ++from;
  return from;
}

std::string joined(std::string_view directory, std::string_view path) {
  std::string whole(directory);
  if (!isSeparator(whole.back())) whole += kPathSeparator;
  whole += path;
  return whole;
}

}  // namespace

bool isAbsolutePath(std::string_view path) {
  return (startsWithDrive(path) && path.size() > 2 && isSeparator(path[2])) || startsWithShare(path);
}

std::size_t pathRootLength(std::string_view path) {
  if (startsWithDrive(path)) return path.size() > 2 && isSeparator(path[2]) ? 3 : 2;
  if (startsWithShare(path)) {
    const std::size_t shareEnd = separatorFrom(path, separatorFrom(path, 2) + 1);
    return shareEnd < path.size() ? shareEnd + 1 : path.size();
  }
  return !path.empty() && isSeparator(path.front()) ? 1 : 0;
}

std::string resolvePath(std::string_view directory, std::string_view path) {
  if (isAbsolutePath(path) || directory.empty()) return std::string(path);
  if (pathRootLength(path) == 0) return joined(directory, path);
  if (isSeparator(path.front())) {
    // Rooted on the current drive: that is the drive (or share) of directory.
    std::string_view drive = directory.substr(0, pathRootLength(directory));
    if (!drive.empty() && isSeparator(drive.back())) drive.remove_suffix(1);
    return drive.empty() ? std::string(path) : std::string(drive) + std::string(path);
  }
  // "C:m": below the current directory of drive C.
  if (startsWithDrive(directory) && asciiUpper(directory[0]) == asciiUpper(path[0]))
    return joined(directory, path.substr(2));
  return std::string(path);
}

}  // namespace ktsys
