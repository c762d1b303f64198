#include "peers/xtop/version_files.h"

#include <charconv>

#include "platform/system/directory_listing.h"

namespace xtop {

int highestVersion(const std::filesystem::path& directory, std::string_view fileName) {
  // Every retrieval from a directory lists it: names only, compared where they lie,
  // without a path object per entry, which would cost many times the listing itself.
  ktsys::DirectoryListing listing(directory.string());
  int highest = 0;
  while (listing.next()) {
    const std::string_view name = listing.name();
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
