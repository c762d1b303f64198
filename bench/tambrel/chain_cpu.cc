#include "bench/tambrel/chain_cpu.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr double kNanosecondsPerSecond = 1e9;
// The fields of a cpuN line of /proc/stat that count idle time: idle and iowait.
constexpr int kIdleField = 3, kIoWaitField = 4;
// utime and stime among the fields of a task's stat after the name: state is the first.
constexpr int kUserTimeField = 11;

double secondsPerTick() { return 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK)); }

// A thread's time: schedstat's first field is nanoseconds on a CPU; stat, after the
// name (which may hold blanks), has the user and kernel ticks.
ProcessCpu threadTime(const fs::path& task) {
  ProcessCpu time;
  std::ifstream schedstat(task / "schedstat");
  unsigned long long running = 0;
  schedstat >> running;
  time.running = static_cast<double>(running) / kNanosecondsPerSecond;
  std::ifstream statFile(task / "stat");
  std::string stat;
  std::getline(statFile, stat);
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return time;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  for (int i = 0; i < kUserTimeField && fields >> field; ++i) {
  }
  unsigned long long user = 0, kernel = 0;
  fields >> user >> kernel;
  time.user = static_cast<double>(user) * secondsPerTick();
  time.kernel = static_cast<double>(kernel) * secondsPerTick();
  return time;
}

}  // namespace

std::map<std::string, ProcessCpu> cpuTimes(const std::vector<NamedProcess>& processes) {
  std::map<std::string, ProcessCpu> times;
  for (const NamedProcess& process : processes) {
    ProcessCpu& sum = times[process.name];
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process.pid) + "/task", error)) {
      const ProcessCpu thread = threadTime(task.path());
      sum.running += thread.running;
      sum.user += thread.user;
      sum.kernel += thread.kernel;
    }
  }
  return times;
}

std::optional<CoreTime> pinnedCoreTime() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) != 1) return std::nullopt;
  int core = 0;
  while (!CPU_ISSET(core, &set)) ++core;
  const std::string name = "cpu" + std::to_string(core);
  const double tick = secondsPerTick();
  std::ifstream stat("/proc/stat");
  for (std::string line; std::getline(stat, line);) {
    std::istringstream fields(line);
    std::string label;
    fields >> label;
    if (label != name) continue;
    CoreTime time;
    unsigned long long ticks = 0;
    for (int field = 0; fields >> ticks; ++field)
      (field == kIdleField || field == kIoWaitField ? time.idle : time.busy) += static_cast<double>(ticks) * tick;
    return time;
  }
  return std::nullopt;
}

CpuSnapshot cpuSnapshot(const std::vector<NamedProcess>& processes) {
  CpuSnapshot snapshot;
  snapshot.at = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  snapshot.processes = cpuTimes(processes);
  snapshot.core = pinnedCoreTime();
  return snapshot;
}

}  // namespace bench
