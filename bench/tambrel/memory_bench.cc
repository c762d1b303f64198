// tambrel's peak resident set over a list of 10,000 entries, run as a user runs it
// against the whole chain: once with execute.steps=nothing (the list is read, each entry
// resolved to its newest iteration and logged, nothing else), once through pass 1 (add
// one parameter, designate two) over 10,000 distinct parts; each beside a run over 200
// entries, so that growth with the list shows. The peak is VmHWM read as tambrel exits
// (stopped there by ptrace), with the last VmHWM read while it ran beside it.
// Usage: bench_tambrel_memory (KT_BIN_DIR names the build's bin directory; bench/run
// pins it, and so every process it starts, to one core).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/tambrel/chain_sandbox.h"
#include "bench/tambrel/part_set.h"
#include "bench/tambrel/tambrel_installation.h"
#include "bench/tambrel/tambrel_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 10000;
constexpr int kFewEntries = 200;
// The list without a pass names the same few files over and over.
constexpr int kDistinctFiles = 8;
// Parts of the pass-1 list, in directories of this many: a directory is read whole
// for every entry to find its newest iteration.
constexpr int kPerDirectory = 100;
constexpr int kGenericEvery = 4;
constexpr int kInstances = 2;
constexpr auto kHwmInterval = std::chrono::milliseconds(5);
constexpr double kGoalMb = 20.0;
constexpr double kKbPerMb = 1024.0;
constexpr double kMicrosPerSecond = 1e6;
constexpr const char* kLists =
    "use.explicit.iteration=false\nfiles.list=files.txt\nparameters.file=designate.txt\n"
    "new.parameters.file=add.txt\n";
constexpr const char* kListRead = "files to be processed.";
constexpr const char* kModelsDone = "Successfully designated ";

struct Case {
  const char* what;
  const char* steps;
  int entries;
  bool distinct;  // distinct parts, or the same few listed again and again
};

const Case kCases[] = {
    {"execute.steps=nothing", "nothing", kFewEntries, false},
    {"execute.steps=nothing", "nothing", kEntries, false},
    {"pass 1 (add, designate)", "add,designate", kFewEntries, true},
    {"pass 1 (add, designate)", "add,designate", kEntries, true},
};

std::string expectedLine(const Case& c) {
  const std::string n = std::to_string(c.entries);
  return c.distinct ? kModelsDone + n + " of " + n + " files." : n + " " + kListRead;
}

// The list of a case, written afresh.
void writeList(const bench::TambrelInstallation& installation, const Case& c) {
  const fs::path dir = installation.modelsDir();
  if (c.distinct) {
    installation.writeList(bench::writeParts(dir, {c.entries, kGenericEvery, kInstances, kPerDirectory}));
    return;
  }
  const std::vector<fs::path> files = bench::writeParts(dir, {kDistinctFiles, kGenericEvery, kInstances, 0});
  std::vector<fs::path> list;
  for (int i = 0; i < c.entries; ++i) list.push_back(files[i % files.size()]);
  installation.writeList(list);
}

int run() {
  bench::TambrelInstallation installation;
  bench::ChainSandbox chain(installation);
  installation.writeFile("add.txt", "material, steel\n");
  installation.writeFile("designate.txt", "description\nlength\n");
  std::printf(
      "tambrel peak resident set over long lists (goal: under %.0f MB): VmHWM as it exits, and the last "
      "one read every %lld ms while it ran\n",
      kGoalMb, static_cast<long long>(kHwmInterval.count()));
  std::printf("  %-26s %8s %12s %12s %10s %14s\n", "run", "entries", "at the exit", "while running", "time",
              "per entry");
  for (const Case& c : kCases) {
    writeList(installation, c);
    installation.writeIni("execute.steps=" + std::string(c.steps) + "\n" + kLists);
    bench::WatchOptions watch;
    watch.prefixes = {std::to_string(c.entries) + " " + kListRead, kModelsDone};
    watch.hwmInterval = kHwmInterval;
    watch.peakAtExit = true;
    const bench::TambrelRun result = bench::runTambrel(installation, watch);
    chain.endServers();
    if (result.status != 0 || !result.has(expectedLine(c)))
      throw std::runtime_error(std::string(c.what) + " over " + std::to_string(c.entries) + " entries failed (status " +
                               std::to_string(result.status) + ")");
    if (result.exitHwmKb < 0) throw std::runtime_error("cannot read tambrel's peak as it exits (ptrace refused)");
    const double peakMb = result.exitHwmKb / kKbPerMb;
    std::printf("  %-26s %8d %9.1f MB %9.1f MB %8.2f s %11.1f us  %s\n", c.what, c.entries, peakMb,
                result.sampledHwmKb / kKbPerMb, result.seconds, result.seconds * kMicrosPerSecond / c.entries,
                peakMb < kGoalMb ? "ok" : "MISSED");
  }
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tambrel_memory: %s\n", e.what());
    return 2;
  }
}
