/*
 * Prints, per model, where the CPU time between two snapshots went: the wall time, each process's
 * CPU time with its kernel share, and their sum. It then prints either the wall time left over, or
 * the pinned core's other work and idle time when both snapshots carry a core account. Rows follow
 * the processes of the last snapshot.
 */
#include "bench/tambrel/cpu_report.h"

#include <cstdio>

namespace bench {
namespace {

constexpr double kMicrosPerSecond = 1e6;
constexpr double kPercent = 100.0;

// Kernel share as a percent, for example user 3 and kernel 1 give 25. It is 0 when neither moved,
// so there is no division by zero.
double kernelShare(double user, double kernel) { return user + kernel > 0 ? kPercent * kernel / (user + kernel) : 0; }

}  // namespace

void printCpuShares(const CpuSnapshot& first, const CpuSnapshot& last, int models) {
  // The at values are in seconds and models must be positive: 2 s over 200 models gives 10000 us.
  const double wallUs = (last.at - first.at) * kMicrosPerSecond / models;
  std::printf("  wall %.1f us per model\n", wallUs);
  double chainUs = 0, userTicks = 0, kernelTicks = 0;
  for (const auto& [name, time] : last.processes) {
    const auto found = first.processes.find(name);
    // A process missing from the first snapshot counts from a zeroed ProcessCpu.
    const ProcessCpu before = found == first.processes.end() ? ProcessCpu{} : found->second;
    const double us = (time.running - before.running) * kMicrosPerSecond / models;
    const double user = time.user - before.user, kernel = time.kernel - before.kernel;
    chainUs += us;
    userTicks += user;
    kernelTicks += kernel;
    std::printf("  %-14s %10.1f us on the CPU %6.1f%%, %3.0f%% of it in the kernel\n", name.c_str(), us,
                kPercent * us / wallUs, kernelShare(user, kernel));
  }
  std::printf("  %-14s %10.1f us on the CPU %6.1f%%, %3.0f%% of it in the kernel\n", "(all of them)", chainUs,
              kPercent * chainUs / wallUs, kernelShare(userTicks, kernelTicks));
  // Without a core account in both snapshots, only the wall time not spent by the listed processes
  // can be shown.
  if (!first.core || !last.core) {
    std::printf("  %-14s %10.1f us            %6.1f%%   (none of them on the CPU)\n", "(rest)", wallUs - chainUs,
                kPercent * (wallUs - chainUs) / wallUs);
    return;
  }
  // The core's own account comes in clock ticks: coarser than the processes' figures.
  const double busyUs = (last.core->busy - first.core->busy) * kMicrosPerSecond / models;
  // Other work is busy minus the processes' sum, so coarse ticks can make it slightly negative.
  const double idleUs = (last.core->idle - first.core->idle) * kMicrosPerSecond / models;
  std::printf("  %-14s %10.1f us on the CPU %6.1f%%   (the pinned core running other processes; clock ticks)\n",
              "(other work)", busyUs - chainUs, kPercent * (busyUs - chainUs) / wallUs);
  std::printf(
      "  %-14s %10.1f us            %6.1f%%   (the pinned core idle: every process blocked, on the disk or "
      "a sleep; clock ticks)\n",
      "(idle)", idleUs, kPercent * idleUs / wallUs);
}

}  // namespace bench
