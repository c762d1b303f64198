// Runs the real xtop.exe of this build for tests, and ends it if it does not
// end by itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xtop::testing {

// The xtop.exe of this build (found through KT_BIN_DIR).
std::string xtopPath();

// A file name for the stand-in that is this test process's own ("kt-cad-<pid>.exe").
std::string ownCadProcessName();
// xtop.exe of this build under the file name `name` in `directory` (a hard link, else a
// copy), so that a test's CAD processes carry a name no other test's carry: a
// verification run counts every process of its CAD system's name as its own.
std::filesystem::path xtopNamed(const std::filesystem::path& directory, const std::string& name);

// Runs xtop.exe with `arguments` in `directory` and waits up to `limit` for it
// to end; kills it after that. Returns its exit code (minus the signal
// when a signal ended it), or nothing when it had to be killed or could not start.
std::optional<int> runXtop(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                           std::vector<std::string> environment = {},
                           std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace xtop::testing
