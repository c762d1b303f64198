#include "platform/system/file_names.h"

#include <cstdio>

#include <unistd.h>

namespace ktsys {

SystemError replaceFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return lastSystemError("rename " + from + " " + to);
  return {};
}

SystemError renameWithoutReplacing(const std::string& from, const std::string& to) {
  // link fails when to exists, whatever it is, and works on every POSIX file system that
  // has hard links; the old name then goes.
  if (::link(from.c_str(), to.c_str()) != 0) return lastSystemError("link " + from + " " + to);
  ::unlink(from.c_str());
  return {};
}

SystemError removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return lastSystemError("unlink " + path);
  return {};
}

}  // namespace ktsys
