/*
 * On POSIX a path is absolute only when it starts with the separator, and that single character is
 * its root.
 */
#include "platform/system/absolute_path.h"

#include "platform/system/path_separator.h"

namespace ktsys {

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == kPathSeparator; }

std::size_t pathRootLength(std::string_view path) { return isAbsolutePath(path) ? 1 : 0; }

std::string resolvePath(std::string_view directory, std::string_view path) {
  if (isAbsolutePath(path) || directory.empty()) return std::string(path);
  std::string whole(directory);
  // No second separator is added: "/work/" and "a.prt" give "/work/a.prt".
  if (whole.back() != kPathSeparator) whole += kPathSeparator;
  whole += path;
  return whole;
}

}  // namespace ktsys
