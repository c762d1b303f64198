#include "fuzz/scratch_directory.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "kt-fuzz-";

// Memory-backed when the system has it: the code under test syncs what it
// writes, which on a disk would cost more than the parsing being fuzzed.
fs::path scratchParent() {
  std::error_code ec;
  if (::access("/dev/shm", W_OK) == 0 && fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path(ec);
}

// A target that crashes (which is what fuzzing looks for) cannot remove its
// directory; the next one removes the directories of processes that are gone.
// Names are kt-fuzz-<purpose>-<pid>-XXXXXX.
void removeAbandoned(const fs::path& parent, std::string_view purpose) {
  const std::string start = std::string(kPrefix) + std::string(purpose) + "-";
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(start, 0) != 0) continue;
    const std::string_view rest = std::string_view(name).substr(start.size());
    int pid = 0;
    const auto [p, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (err != std::errc() || pid <= 0 || p == rest.data() + rest.size() || *p != '-') continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

ScratchDirectory::ScratchDirectory(std::string_view purpose) {
  const fs::path parent = scratchParent();
  removeAbandoned(parent, purpose);
  std::string pattern =
      (parent / (std::string(kPrefix) + std::string(purpose) + "-" + std::to_string(::getpid()) + "-XXXXXX"))
          .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("kt fuzz: cannot create a scratch directory");
    std::abort();
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace fuzz
