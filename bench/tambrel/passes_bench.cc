// tambrel's two passes (execute.steps=verify: regeneration through the chain, then the
// family-table verification by trail replay) over 100 generics, each with family-table
// instances, run as a user runs it, every process on the one core the benchmark is
// pinned to; once a model at a time (batch.verify=false: one replay for each generic)
// and once in a batch (batch.verify=true: one replay for all). Each figure is a cost per
// model in raw starts of xtop.exe measured in the same run: the stand-in started on a
// trail that only ends the session, and reaped.
// Pass 2 waits while any process named xtop.exe runs on the machine, so every run
// starts only when none does.
// Usage: bench_tambrel_passes (KT_BIN_DIR names the build's bin directory; bench/run
// pins it, and so every process it starts, to one core).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/tambrel/chain_sandbox.h"
#include "bench/tambrel/median.h"
#include "bench/tambrel/part_set.h"
#include "bench/tambrel/tambrel_installation.h"
#include "bench/tambrel/tambrel_process.h"
#include "bench/tambrel/xtop_start.h"
#include "platform/automation/tests/sandbox.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using Clock = std::chrono::steady_clock;

constexpr int kGenerics = 100;
constexpr int kInstances = 3;
constexpr int kRounds = 5;
constexpr int kFloorSamples = 10;  // of each floor, after every run
constexpr double kMicrosPerSecond = 1e6;
constexpr auto kQuietLimit = std::chrono::seconds(120);
constexpr auto kQuietStep = std::chrono::milliseconds(100);
constexpr double kWorthSaying = 0.1;  // seconds
// tambrel looks for another xtop.exe once a second: a replay this long has met one.
constexpr double kStalledReplay = 0.9;  // seconds
constexpr const char* kLists =
    "use.explicit.iteration=false\nfiles.list=files.txt\nparameters.file=designate.txt\n"
    "new.parameters.file=add.txt\n";
constexpr const char* kPassOne = "PASS 1: REGENERATING FILES";
constexpr const char* kPassTwo = "PASS 2: VERIFYING FAMILY TABLE INSTANCES";
constexpr const char* kVerified = "Successfully verified ";
// Around each replay (one a model, or one for the batch): from before the CAD system is
// started to when tambrel has seen it end and found what it saved.
constexpr const char* kReplayStart = "Attempting ";
constexpr const char* kReplayEnd = "Successful ";
constexpr const char* kModes[] = {"single (batch.verify=false)", "batch (batch.verify=true)"};
constexpr int kModeCount = 2;

struct ModeFigures {
  std::vector<double> whole, start, passOne, passTwo, replay;
  int stalled = 0;  // replays held up by another xtop.exe
};

class Passes {
 public:
  Passes()
      : chain_(installation_),
        xtop_(installation_.root() / "floor", automation::testing::binary("xtop.exe")),
        script_(installation_.root() / "floor", installation_.startScript().string()) {
    installation_.writeFile("add.txt", "material, steel\n");
    installation_.writeFile("designate.txt", "description\n");
  }

  // One run over fresh generics; the chain is ended afterwards.
  bench::TambrelRun run(bool batch) {
    const fs::path dir = installation_.modelsDir() / ("run" + std::to_string(++runs_));
    installation_.writeList(bench::writeParts(dir, {kGenerics, 1, kInstances, 0}));
    installation_.writeIni(std::string("execute.steps=verify\nbatch.verify=") + (batch ? "true" : "false") + "\n" +
                           kLists);
    installation_.clearTempDir();
    waitForQuiet();
    bench::WatchOptions watch;
    watch.prefixes = {kPassOne, kPassTwo, kVerified, kReplayStart, kReplayEnd};
    bench::TambrelRun result = bench::runTambrel(installation_, watch);
    chain_.endServers();
    fs::remove_all(dir);
    const std::string n = std::to_string(kGenerics);
    if (result.status != 0 || !result.has(kVerified + n + " of " + n + " files."))
      throw std::runtime_error(std::string("the passes failed in mode ") + kModes[batch] + " (status " +
                               std::to_string(result.status) + ")");
    return result;
  }

  void sampleFloors() {
    for (int i = 0; i < kFloorSamples; ++i) {
      xtopFloor_.push_back(xtop_.micros());
      scriptFloor_.push_back(script_.micros());
      const auto start = Clock::now();
      bench::allCadProcesses();
      scans_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }

  double xtopMicros() const { return median(xtopFloor_); }
  double scriptMicros() const { return median(scriptFloor_); }
  double scanMicros() const { return median(scans_); }
  std::size_t floorSamples() const { return xtopFloor_.size(); }
  double quietWaitSeconds() const { return quietWait_; }

 private:
  // Another xtop.exe on the machine (a test, another run) would hold pass 2 up.
  void waitForQuiet() {
    const auto start = Clock::now();
    while (!bench::allCadProcesses().empty()) {
      if (Clock::now() - start > kQuietLimit) throw std::runtime_error("another xtop.exe keeps running");
      std::this_thread::sleep_for(kQuietStep);
    }
    quietWait_ += std::chrono::duration<double>(Clock::now() - start).count();
  }

  bench::TambrelInstallation installation_;
  bench::ChainSandbox chain_;
  bench::XtopStart xtop_, script_;
  std::vector<double> xtopFloor_, scriptFloor_, scans_;
  double quietWait_ = 0;
  int runs_ = 0;
};

// Each replay's span per model: the batch's spread over its models.
void recordReplays(const bench::TambrelRun& run, bool batch, ModeFigures& figures) {
  double started = -1;
  for (const bench::ConsoleMark& mark : run.marks) {
    if (mark.line.starts_with(kReplayStart)) {
      started = mark.seconds;
    } else if (mark.line.starts_with(kReplayEnd) && started >= 0) {
      figures.replay.push_back((mark.seconds - started) * kMicrosPerSecond / (batch ? kGenerics : 1));
      figures.stalled += !batch && mark.seconds - started > kStalledReplay;
      started = -1;
    }
  }
}

void record(const bench::TambrelRun& run, bool batch, ModeFigures& figures) {
  recordReplays(run, batch, figures);
  const double passOne = run.first(kPassOne), passTwo = run.first(kPassTwo);
  figures.whole.push_back(run.seconds * kMicrosPerSecond);
  figures.start.push_back(passOne * kMicrosPerSecond);
  figures.passOne.push_back((passTwo - passOne) * kMicrosPerSecond);
  figures.passTwo.push_back((run.seconds - passTwo) * kMicrosPerSecond);
}

void printLine(const char* what, double us, double floorUs) {
  std::printf("  %-44s %10.1f us %8.2f xtop.exe starts\n", what, us, us / floorUs);
}

int run() {
  Passes passes;
  ModeFigures figures[kModeCount];
  for (int round = 0; round < kRounds; ++round) {
    // Alternating the order keeps a drift of the machine out of the comparison.
    for (int i = 0; i < kModeCount; ++i) {
      const bool batch = (round + i) % 2 == 1;
      record(passes.run(batch), batch, figures[batch]);
      passes.sampleFloors();
    }
  }

  const double floorUs = passes.xtopMicros();
  std::printf(
      "tambrel passes 1 and 2 (execute.steps=verify) over %d generics with %d family-table instances each, %d "
      "rounds; medians, per model\n",
      kGenerics, kInstances, kRounds);
  std::printf(
      "floor: raw xtop.exe start and exit on a trail that only ends the session, median %.1f us (%zu samples, "
      "between the runs)\n",
      floorUs, passes.floorSamples());
  for (int mode = 0; mode < kModeCount; ++mode) {
    const ModeFigures& f = figures[mode];
    std::printf("%s\n", kModes[mode]);
    printLine("whole run, per model", median(f.whole) / kGenerics, floorUs);
    printLine("pass 1 (regeneration through the chain)", median(f.passOne) / kGenerics, floorUs);
    printLine("pass 2 (verification by trail replay)", median(f.passTwo) / kGenerics, floorUs);
    printLine("  of it the replay as tambrel runs it", median(f.replay), floorUs);
    printLine("fixed: launch to pass 1 (whole, not per model)", median(f.start), floorUs);
    if (f.stalled > 0)
      std::printf("  note: %d replays took over %.1f s: another xtop.exe ran on the machine meanwhile\n", f.stalled,
                  kStalledReplay);
  }
  std::printf(
      "beside the floor, in the same run: the start script (sh, then xtop.exe) %.1f us = %.2f xtop.exe "
      "starts; one scan of /proc for processes named xtop.exe %.1f us\n",
      passes.scriptMicros(), passes.scriptMicros() / floorUs, passes.scanMicros());
  if (passes.quietWaitSeconds() >= kWorthSaying)
    std::printf("note: waited %.1f s in all, untimed, for other xtop.exe processes on the machine to end\n",
                passes.quietWaitSeconds());
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tambrel_passes: %s\n", e.what());
    return 2;
  }
}
