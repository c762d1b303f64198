/*
 * Finds this build's xtop.exe through KT_BIN_DIR, falling back to the current directory, and gives
 * tests a copy of it under a name of their own. runXtop launches it through the platform's process
 * control and polls every 5 ms for its exit until the limit. After that it kills and reaps the
 * process, so none is left running.
 */
#include "peers/xtop/xtop_process_testing.h"

#include <cstdlib>
#include <thread>

#include "platform/system/process.h"

namespace xtop::testing {

std::string xtopPath() {
  const char* bin = std::getenv("KT_BIN_DIR");
  return std::string(bin ? bin : ".") + "/xtop.exe";
}

// The name carries this test process's id, so test processes running at the same time get
// different names.
std::string ownCadProcessName() { return "kt-cad-" + std::to_string(ktsys::currentProcessId()) + ".exe"; }

std::filesystem::path xtopNamed(const std::filesystem::path& directory, const std::string& name) {
  const std::filesystem::path target = directory / name;
  std::error_code error;
  // The hard link fails if the target already exists or cannot be made, and then a copy overwrites
  // the target; copy_file throws if that fails too.
  std::filesystem::create_hard_link(xtopPath(), target, error);
  if (error) std::filesystem::copy_file(xtopPath(), target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

std::optional<int> runXtop(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                           std::vector<std::string> environment, std::chrono::milliseconds limit) {
  auto& processes = ktsys::ProcessControl::platform();
  ktsys::LaunchRequest request;
  request.program = xtopPath();
  request.arguments = arguments;
  request.workingDirectory = directory.string();
  request.environment = std::move(environment);
  ktsys::ProcessId pid = 0;
  if (processes.launch(request, pid)) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // A non-blocking reap gives the exit code once the process has ended.
    if (auto code = processes.reap(pid, false)) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  processes.kill(pid);
  // A blocking reap after the kill, so the killed process is collected before returning.
  processes.reap(pid, true);
  return std::nullopt;
}

}  // namespace xtop::testing
