// tambrel's pass 1 (add one parameter, designate two) run as a user runs it, against the
// whole chain (genericcad, karvo with the watchdog, cadobjects, the CAD stand-in), every
// process on the one core the benchmark is pinned to:
//   - the cost of one model, in raw Unix-socket ping-pongs measured in the same run:
//     the slope between runs over 200 and over 20 parts, and the stretch from the first
//     to the last model of the 200-part runs, with the fixed start and end beside it;
//   - the cross-process calls per model at each hop, from a traced run over 8 parts;
//   - where a model's time goes: the CPU time of each process per model.
// Usage: bench_tambrel_pass1 (KT_BIN_DIR names the build's bin directory; bench/run pins
// it, and so every process it starts, to one core).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/karvo/process_info.h"
#include "bench/karvo/raw_ping_pong.h"
#include "bench/tambrel/chain_cpu.h"
#include "bench/tambrel/chain_sandbox.h"
#include "bench/tambrel/chain_trace.h"
#include "bench/tambrel/cpu_report.h"
#include "bench/tambrel/hop_report.h"
#include "bench/tambrel/median.h"
#include "bench/tambrel/part_set.h"
#include "bench/tambrel/tambrel_installation.h"
#include "bench/tambrel/tambrel_process.h"

namespace {

namespace fs = std::filesystem;
using bench::median;

constexpr int kModels = 200;
constexpr int kFewModels = 20;
constexpr int kTracedModels = 8;
constexpr int kRounds = 5;
constexpr int kGenericEvery = 4;
constexpr int kInstances = 2;
constexpr int kFloorSamples = 20;  // after every run
constexpr int kFloorRoundTrips = 200;
constexpr double kMicrosPerSecond = 1e6;
constexpr double kKbPerMb = 1024.0;
constexpr const char* kOptions =
    "execute.steps=add,designate\nuse.explicit.iteration=false\nfiles.list=files.txt\n"
    "parameters.file=designate.txt\nnew.parameters.file=add.txt\n";
// The same run without the run report and the list of failed files, for the report's cost.
constexpr const char* kWithoutReport = "report.file=\nfailed.list=\n";
constexpr const char* kFirstModel = "Processing file ";
constexpr const char* kModelsDone = "Successfully designated ";
constexpr const char* kSelf = "(benchmark)";

std::string doneLine(int count) {
  return kModelsDone + std::to_string(count) + " of " + std::to_string(count) + " files.";
}

class PassOne {
 public:
  PassOne() : chain_(installation_), floor_(chain_.dir()) {
    installation_.writeFile("add.txt", "material, steel\n");
    installation_.writeFile("designate.txt", "description\nlength\n");
    installation_.writeIni(kOptions);
  }

  // One run over count fresh parts; the chain is ended afterwards. Without report, the
  // run writes no run report and no list of failed files.
  bench::TambrelRun run(int count, const bench::WatchOptions& watch, bool report = true) {
    installation_.writeIni(std::string(kOptions) + (report ? "" : kWithoutReport));
    const fs::path dir = writeList(count);
    bench::TambrelRun result = bench::runTambrel(installation_, watch);
    chain_.endServers();
    fs::remove_all(dir);
    if (result.status != 0 || !result.has(doneLine(count)))
      throw std::runtime_error("pass 1 over " + std::to_string(count) + " parts failed (status " +
                               std::to_string(result.status) + "), see " + installation_.errorsFile().string());
    return result;
  }

  void sampleFloor() {
    for (int i = 0; i < kFloorSamples; ++i) floors_.push_back(floor_.microsPerRoundTrip(kFloorRoundTrips));
  }
  double floorMicros() const { return median(floors_); }
  std::size_t floorSamples() const { return floors_.size(); }

  // The calls of a run over a few parts, traced.
  std::optional<bench::TracedRun> traced() {
    const fs::path dir = writeList(kTracedModels);
    auto run = bench::traceTambrel(installation_, chain_, {kFirstModel, kModelsDone});
    chain_.endServers();
    fs::remove_all(dir);
    return run;
  }

  // The processes of the chain as they run now, with tambrel's.
  std::vector<bench::NamedProcess> processes(pid_t tambrel) const {
    std::vector<bench::NamedProcess> list = {{tambrel, "tambrel"}, {getpid(), kSelf}};
    for (pid_t pid : chain_.serverPids()) list.push_back({pid, bench::processName(pid)});
    for (pid_t pid : chain_.cadProcesses()) list.push_back({pid, bench::processName(pid)});
    return list;
  }

 private:
  fs::path writeList(int count) {
    const fs::path dir = installation_.modelsDir() / ("run" + std::to_string(++runs_));
    installation_.writeList(bench::writeParts(dir, {count, kGenericEvery, kInstances, 0}));
    return dir;
  }

  bench::TambrelInstallation installation_;
  bench::ChainSandbox chain_;
  bench::RawPingPong floor_;
  std::vector<double> floors_;
  int runs_ = 0;
};

struct RoundFigures {
  std::vector<double> slope, inRun, start, end, many, few;
  std::vector<double> inRunWithoutReport;  // the in-run stretch per model of a run without the report
};

void printLine(const char* what, double us, double floorUs) {
  std::printf("  %-44s %12.1f us %12.1f ping-pongs\n", what, us, us / floorUs);
}

int run() {
  PassOne passOne;
  bench::WatchOptions timed;
  timed.prefixes = {kFirstModel, kModelsDone};
  RoundFigures figures;
  for (int round = 0; round < kRounds; ++round) {
    // Alternating the order keeps a drift of the machine out of the slope.
    bench::TambrelRun few, many;
    if (round % 2 == 0) {
      few = passOne.run(kFewModels, timed);
      passOne.sampleFloor();
      many = passOne.run(kModels, timed);
    } else {
      many = passOne.run(kModels, timed);
      passOne.sampleFloor();
      few = passOne.run(kFewModels, timed);
    }
    passOne.sampleFloor();
    // Beside the run over many parts, the same without the run report, right after the pair.
    const bench::TambrelRun withoutReport = passOne.run(kModels, timed, false);
    figures.inRunWithoutReport.push_back(
        (withoutReport.first(kModelsDone) - withoutReport.first(kFirstModel)) * kMicrosPerSecond / kModels);
    figures.few.push_back(few.seconds * kMicrosPerSecond);
    figures.many.push_back(many.seconds * kMicrosPerSecond);
    figures.slope.push_back((many.seconds - few.seconds) * kMicrosPerSecond / (kModels - kFewModels));
    const double firstModel = many.first(kFirstModel), done = many.first(kModelsDone);
    figures.inRun.push_back((done - firstModel) * kMicrosPerSecond / kModels);
    figures.start.push_back(firstModel * kMicrosPerSecond);
    figures.end.push_back((many.seconds - done) * kMicrosPerSecond);
  }

  // One more run, untimed, with the CPU time of every process read as the first model
  // starts and as the last one does.
  bench::CpuSnapshot atFirst, atLast;
  const std::string firstPosition = "(1 of " + std::to_string(kModels) + ")";
  const std::string lastPosition = "(" + std::to_string(kModels) + " of " + std::to_string(kModels) + ")";
  bench::WatchOptions sampled;
  sampled.prefixes = {kFirstModel, kModelsDone};
  sampled.peakAtExit = true;
  sampled.onMark = [&](const std::string& line, pid_t tambrel) {
    if (line.find(firstPosition) != std::string::npos) atFirst = bench::cpuSnapshot(passOne.processes(tambrel));
    if (line.find(lastPosition) != std::string::npos) atLast = bench::cpuSnapshot(passOne.processes(tambrel));
  };
  const long peakKb = passOne.run(kModels, sampled).exitHwmKb;
  const std::optional<bench::TracedRun> traced = passOne.traced();

  const double floorUs = passOne.floorMicros();
  std::printf(
      "tambrel pass 1 (add 1 parameter, designate 2): parts with 2 parameters, every %dth a generic with %d "
      "instances; runs over %d and over %d parts, %d rounds; medians\n",
      kGenericEvery, kInstances, kModels, kFewModels, kRounds);
  std::printf(
      "floor: raw Unix-socket ping-pong of 64-byte frames, median %.2f us (%zu samples of %d round trips, "
      "between the runs)\n",
      floorUs, passOne.floorSamples(), kFloorRoundTrips);
  printLine("per model: slope of the 200 and 20-part runs", median(figures.slope), floorUs);
  printLine("per model: first to last model of 200 parts", median(figures.inRun), floorUs);
  printLine("fixed: launch to the first model", median(figures.start), floorUs);
  printLine("fixed: end of the last model to the exit", median(figures.end), floorUs);
  printLine("whole run over 200 parts", median(figures.many), floorUs);
  printLine("whole run over 20 parts", median(figures.few), floorUs);
  std::vector<double> reportRatios;
  for (std::size_t i = 0; i < figures.inRun.size(); ++i)
    reportRatios.push_back(figures.inRun[i] / figures.inRunWithoutReport[i]);
  std::printf(
      "  run report: first to last model of %d parts %.1f us with it, %.1f us without it (report.file and "
      "failed.list empty); median of the %d rounds' ratios %.3f\n",
      kModels, median(figures.inRun), median(figures.inRunWithoutReport), kRounds, median(reportRatios));

  if (peakKb > 0)
    std::printf("  tambrel's peak resident set (VmHWM as it exits) over %d parts: %.1f MB\n", kModels,
                peakKb / kKbPerMb);
  if (traced) {
    std::printf(
        "cross-process calls per model (strace -f of one run over %d parts, %d of them generics: the calls "
        "from the start of the first model to the end of the last, divided by %d)\n",
        kTracedModels, (kTracedModels + kGenericEvery - 1) / kGenericEvery, kTracedModels);
    const double trips = bench::printHops(*traced, kTracedModels);
    std::printf("  round trips per model over every hop: %.2f; a model costs %.2f ping-pongs per round trip\n", trips,
                median(figures.inRun) / floorUs / trips);
  } else {
    std::printf("cross-process calls: not counted (strace is missing or may not trace)\n");
  }

  std::printf(
      "where a model's time goes (one more run over %d parts: the CPU time of each process from the start "
      "of the first model to the start of the last, per model)\n",
      kModels);
  bench::printCpuShares(atFirst, atLast, kModels - 1);
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tambrel_pass1: %s\n", e.what());
    return 2;
  }
}
