#include "karvo/model/version_files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/path_separator.h"
#include "common/profile_reader.h"
#include "platform/system/directory_listing.h"
#include "platform/system/file.h"
#include "platform/system/file_names.h"
#include "platform/system/file_status.h"
#include "platform/system/process.h"

namespace karvo {
namespace {

// How often a fresh temporary name is tried when one is taken.
constexpr int kTemporaryNameAttempts = 100;

// A hidden name beside target that a version-file search for target never matches.
std::string temporaryNameFor(const std::string& target, int attempt) {
  const std::size_t separator = target.rfind(common::kPathSeparator);
  const std::string directory = separator == std::string::npos ? "" : target.substr(0, separator + 1);
  const std::string name = separator == std::string::npos ? target : target.substr(separator + 1);
  return directory + ".~" + name + "." + std::to_string(ktsys::currentProcessId()) + "." + std::to_string(attempt) +
         ".tmp";
}

ktsys::SystemError copyContent(ktsys::File& from, ktsys::File& to) {
  std::vector<char> block(kCopyBlockSize);
  for (;;) {
    std::size_t got = 0;
    if (ktsys::SystemError error = from.read(block.data(), block.size(), got)) return error;
    if (got == 0) return {};
    if (ktsys::SystemError error = to.write(std::string_view(block.data(), got))) return error;
  }
}

// True when the regular file at target holds exactly the bytes of source (read from its
// start, its position left alone). Bytes, not sizes and times: a time cannot tell the
// newest version from another file of the same size put there later (a check-out, a
// restore), and a wrong answer would leave the document side a stale file. Reading two
// files the CAD system has just handled costs far less than writing, flushing and
// renaming a copy.
bool holdsSameBytes(ktsys::File& source, const std::string& target) {
  ktsys::File other = ktsys::File::openForReading(target, ktsys::Links::kRefuse);
  ktsys::FileStatus status;
  if (!other.isOpen() || other.status(status) || status.kind != ktsys::FileKind::kRegular) return false;
  std::vector<char> mine(kCopyBlockSize), theirs(kCopyBlockSize);
  for (std::uint64_t offset = 0;; offset += kCopyBlockSize) {
    std::size_t got = 0, otherGot = 0;
    if (source.readAt(offset, mine.data(), mine.size(), got) ||
        other.readAt(offset, theirs.data(), theirs.size(), otherGot) || otherGot != got ||
        std::memcmp(mine.data(), theirs.data(), got) != 0)
      return false;
    if (got < kCopyBlockSize) return true;  // both end here
  }
}

// Writes a copy of source to a fresh temporary file beside target, flushes it to the disk
// and renames it over target (a link there is replaced, not followed). permissions: those
// of the copy; none for the creation default. On failure target is as it was, and the
// error says why.
ktsys::SystemError replaceByCopy(ktsys::File& source, const std::string& target,
                                 std::optional<ktsys::Permissions> permissions) {
  std::string temporary;
  ktsys::File out;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && !out.isOpen(); ++attempt) {
    temporary = temporaryNameFor(target, attempt);
    out = ktsys::File::createNew(temporary);
    if (!out.isOpen() && !ktsys::isNameTaken(out.error())) return out.error();
  }
  if (!out.isOpen()) return out.error();

  ktsys::SystemError error;
  if (permissions) error = out.setPermissions(*permissions);
  if (!error) error = copyContent(source, out);
  if (!error) error = out.syncToDisk();
  // A write the system deferred can still fail at the close.
  ktsys::SystemError closed = out.close();
  if (!error) error = std::move(closed);
  if (!error) error = ktsys::replaceFile(temporary, target);
  if (!error) return {};
  ktsys::removeFile(temporary);
  return error;
}

// A symbolic link where the unnumbered file belongs. Writing through it could change
// whatever file it names; leaving it would hand the document side a stale model without
// a word. The link itself gives way to the copy, and the server's log says what became
// of it.
bool replaceLink(ktsys::File& source, const std::string& sourcePath, const std::string& target) {
  std::error_code unreadable;
  const std::string named = std::filesystem::read_symlink(target, unreadable).string();
  const ktsys::SystemError error = replaceByCopy(source, target, std::nullopt);
  if (!error) {
    std::fprintf(stderr, "%s was a symbolic link to %s; it is replaced by a copy of %s, and %s is left as it was.\n",
                 target.c_str(), named.c_str(), sourcePath.c_str(), named.c_str());
    return true;
  }
  std::fprintf(stderr, "%s is a symbolic link to %s and is not refreshed with %s: %s.\n", target.c_str(),
               named.c_str(), sourcePath.c_str(), ktsys::errorText(error.code).c_str());
  return false;
}

}  // namespace

VersionFile FindVersionFile(const std::string& path, bool bump) {
  const std::size_t separator = path.rfind(common::kPathSeparator);
  const std::string directory = separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
  const std::string prefix = (separator == std::string::npos ? path : path.substr(separator + 1)) + ".";

  VersionFile result;
  long highest = 0;
  // Every member built lists its directory once (a hundred times for the children of an
  // assembly of a hundred parts): names only, without a path object per entry, which
  // would cost more than the listing itself.
  ktsys::DirectoryListing listing(directory);
  while (listing.next()) {
    const std::string_view name = listing.name();
    if (!name.starts_with(prefix) || !listing.isRegularFile()) continue;
    result.found = true;
    const long version = common::parseLong(name.substr(name.rfind('.') + 1));
    if (version > highest) highest = version;
  }
  if (bump) ++highest;
  result.version = highest;
  result.path = path + "." + std::to_string(highest);
  return result;
}

bool CopyModelFile(const std::string& source, const std::string& target) {
  // Opened without waiting, so that a FIFO does not hold the server; it is refused next.
  ktsys::File in = ktsys::File::openForReading(source);
  ktsys::FileStatus sourceStatus;
  if (!in.isOpen() || in.status(sourceStatus) || sourceStatus.kind != ktsys::FileKind::kRegular) return false;

  const std::optional<ktsys::FileStatus> targetStatus = ktsys::linkStatus(target);
  if (!targetStatus) return !replaceByCopy(in, target, std::nullopt);
  if (targetStatus->kind == ktsys::FileKind::kLink) return replaceLink(in, source, target);
  if (targetStatus->kind != ktsys::FileKind::kRegular) return false;
  // Most refreshes find the newest version already in place.
  if (targetStatus->size == sourceStatus.size && holdsSameBytes(in, target)) return true;
  return !replaceByCopy(in, target, targetStatus->permissions);
}

void makeWritable(const std::string& path) {
  const std::optional<ktsys::FileStatus> status = ktsys::linkStatus(path);
  if (!status || status->kind != ktsys::FileKind::kRegular || (status->permissions & ktsys::kOwnerWrite) != 0) return;
  ktsys::setPermissions(path, status->permissions | ktsys::kOwnerWrite);
}

}  // namespace karvo
