/*
 * Sets up an isolated environment of servers for tambrel runs and clears it afterwards. Members
 * are initialised in declaration order, so the environment variables are set and cleared before
 * sandbox_ is built. The constructor then registers cadobjects and each server in kServers. CAD
 * processes are found by scanning /proc for running xtop.exe entries and keeping those whose
 * environment carries this sandbox's runtime directory. endServers kills the servers, polls for
 * those processes to end, then kills any left; the destructor runs it.
 */
#include "bench/tambrel/chain_sandbox.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "bench/karvo/process_info.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// Passed to the Sandbox as its activation timeout in milliseconds.
constexpr int kActivationTimeoutMs = 30000;
constexpr const char* kServers[] = {"karvo", "watchdog", "genericcad"};
constexpr const char* kCadProcessName = "xtop.exe";
// A CAD process ends soon after its server; one that has not by then is ended here.
constexpr auto kCadEndLimit = std::chrono::seconds(3);
constexpr auto kPollStep = std::chrono::milliseconds(10);

std::string environmentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  // The raw environment block, with variables separated by NUL bytes. It is empty when the file
  // cannot be read.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<pid_t> allCadProcesses() {
  std::vector<pid_t> pids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    // A process that has ended but is not reaped yet runs nothing.
    if (processName(pid) == kCadProcessName && automation::testing::isRunning(pid)) pids.push_back(pid);
  }
  return pids;
}

ChainSandbox::ChainSandbox(const TambrelInstallation& installation)
    : loadpoint_("KARVO_LOADPOINT", installation.loadpoint().c_str()),
      profileDir_("KT_PROFILE_DIR", installation.root().c_str()),
      sandbox_(kActivationTimeoutMs) {
  sandbox_.registerCadObjects();
  // Throws on the first failure. The destructor then does not run, so endServers is skipped, but
  // the members already built are still destroyed.
  for (const char* server : kServers)
    if (automation::testing::run({automation::testing::binary(server), "-RegServer"}) != 0)
      throw std::runtime_error(std::string(server) + " -RegServer failed");
}

ChainSandbox::~ChainSandbox() { endServers(); }

std::vector<pid_t> ChainSandbox::cadProcesses() const {
  // They inherit the sandbox's runtime directory through their servers or tambrel.
  const std::string mark = "AUTOMATION_RUNTIME_DIR=" + sandbox_.runtimeDir() + '\0';
  std::vector<pid_t> ours;
  for (pid_t pid : allCadProcesses())
    if (environmentOf(pid).find(mark) != std::string::npos) ours.push_back(pid);
  return ours;
}

void ChainSandbox::endServers() {
  sandbox_.killServers();
  const auto until = std::chrono::steady_clock::now() + kCadEndLimit;
  while (!cadProcesses().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kPollStep);
  // Rescans first, so processes that ended while waiting are not signalled.
  for (pid_t pid : cadProcesses()) kill(pid, SIGKILL);
}

}  // namespace bench
