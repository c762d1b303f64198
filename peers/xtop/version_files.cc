#include "peers/xtop/version_files.h"

#include <dirent.h>

#include <charconv>
#include <memory>

namespace xtop {

int highestVersion(const std::filesystem::path& directory, std::string_view fileName) {
  // Every retrieval from a directory lists it: names only, compared where they lie,
  // without a path object per entry, which would cost many times the listing itself.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
  if (!listing) return 0;
  int highest = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() <= fileName.size() + 1 || !name.starts_with(fileName) || name[fileName.size()] != '.') continue;
    const std::string_view digits = name.substr(fileName.size() + 1);
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error == std::errc() && end == digits.data() + digits.size() && digits[0] != '0' && n > highest)
      highest = n;
  }
  return highest;
}

}  // namespace xtop
