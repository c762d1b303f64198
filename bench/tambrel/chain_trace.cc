#include "bench/tambrel/chain_trace.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/karvo/process_info.h"
#include "bench/tambrel/tambrel_process.h"
#include "bench/tambrel/trace_split.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Large enough that strace never shortens the data of a send: the largest frame either
// protocol allows is 4 MiB.
constexpr const char* kDataLimit = "8388608";
// Sends to count, and receives so that a process that only receives on a socket is
// still known as its owner.
constexpr const char* kCalls = "trace=write,writev,sendto,sendmsg,recvfrom,recvmsg";
constexpr const char* kConsoleName = "tambrel";
constexpr auto kPollStep = std::chrono::milliseconds(50);
// What the last frames (releases after the last call) may take to leave, once tambrel
// has ended, before the lingering servers are ended.
constexpr auto kAfterEnd = std::chrono::milliseconds(200);
constexpr auto kTraceLimit = std::chrono::seconds(300);

bool ended(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

// Starts strace on tambrel in the installation directory; 0 when strace cannot start.
pid_t startTraced(const TambrelInstallation& installation, const std::string& traceFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (traceFile + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, installation.installDir().c_str());
  std::vector<std::string> args = {"strace", "-f", "-qq", "-Y", "-yy", "-xx", "-s", kDataLimit, "-e", kCalls,
                                   "-o", traceFile, automation::testing::binary("tambrel")};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = environmentWithTempDir(installation.tempDir().string());
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t strace = 0;
  const int rc = posix_spawnp(&strace, "strace", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? strace : 0;
}

// Waits for strace, which ends with the last process it follows; ends the servers that
// would linger once tambrel has gone.
void waitForTrace(pid_t strace, ChainSandbox& chain) {
  const auto until = Clock::now() + kTraceLimit;
  bool tambrelSeen = false;
  int status = 0;
  while (!ended(strace, status)) {
    const bool tambrelRuns = childNamed(strace, kConsoleName) != 0;
    tambrelSeen = tambrelSeen || tambrelRuns;
    if (tambrelSeen && !tambrelRuns) {
      std::this_thread::sleep_for(kAfterEnd);
      chain.endServers();
      tambrelSeen = false;  // once is enough
    }
    if (Clock::now() > until) {
      kill(strace, SIGINT);  // detaches from everything and ends
      chain.endServers();
      while (waitpid(strace, &status, 0) < 0 && errno == EINTR) {
      }
      throw std::runtime_error("the traced run did not end");
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

}  // namespace

std::optional<TracedRun> traceTambrel(const TambrelInstallation& installation, ChainSandbox& chain,
                                      const ModelMarks& marks) {
  const std::string traceFile = chain.dir() + "/tambrel.trace";
  const pid_t strace = startTraced(installation, traceFile);
  if (strace == 0) return std::nullopt;
  waitForTrace(strace, chain);
  const SplitTrace split = splitTrace(traceFile, chain.dir(), kConsoleName, marks.first, marks.last);
  if (split.ownerOf.empty()) return std::nullopt;  // strace could not trace anything
  TracedRun run;
  HopFrames* phases[kPhaseCount] = {&run.start, &run.models, &run.end};
  for (int phase = 0; phase < kPhaseCount; ++phase)
    for (const auto& [sender, file] : split.sendFiles[phase])
      for (const auto& [receiver, frames] : framesByPeer(file, split.ownerOf))
        (*phases[phase])[{sender, receiver}] = frames;
  return run;
}

}  // namespace bench
