#include "tambrel/driver/latest_iteration.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "common/path_separator.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/util.h"

namespace tambrel::Util {

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// The reference platform's search for "stem.*": the stem's file name alone, or followed
// by "." and anything. Bytes are compared as they are, as the file system here does.
bool matchesStem(std::string_view entry, std::string_view stemName) {
  if (!entry.starts_with(stemName)) return false;
  return entry.size() == stemName.size() || entry[stemName.size()] == '.';
}

}  // namespace

bool getLatestIteratedFileName(const std::string& path, std::string& result) {
  std::string directory;
  if (!getDirectoryPart(path, directory)) return false;
  std::string stem;
  stripIteration(path, stem);
  const std::string_view stemName = std::string_view(stem).substr(stem.rfind(common::kPathSeparator) + 1);
  // "/m/.3" strips to the directory "/m/" itself: there is no file name to look for.
  if (stemName.empty()) return false;

  // Listed with its separator: the directory part of a path right below a root is the
  // root without it ("" for "/a.prt", "C:" for "C:\a.prt"), which would name another
  // directory (none, or drive C's current one).
  std::unique_ptr<DIR, DirectoryCloser> listing(::opendir((directory + common::kPathSeparator).c_str()));
  if (!listing) return false;
  bool found = false;
  int highest = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!matchesStem(entry->d_name, stemName)) continue;
    found = true;
    highest = std::max(highest, getIterationNumber(entry->d_name));
  }
  if (!found) return false;

  if (highest < 1) {
    result = stem;
    writeLogLine(ExecuteLog, "WARNING: Util.getLatestIteratedFileName...found no iterations of " + stem +
                                 ", using uniterated file name.");
    return true;
  }
  result = stem + "." + std::to_string(highest);
  return true;
}

}  // namespace tambrel::Util
