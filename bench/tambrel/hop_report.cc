/*
 * Lists the traced calls of each sender-to-receiver hop: requests and releases per model from the
 * models phase, and the requests of start and end together. It returns the models-phase requests
 * per model summed over the listed hops. The fixed chain order comes first, then every other hop
 * seen in any phase, except those sent by xtop.exe. callsOf reads a hop's counts from one phase.
 */
#include "bench/tambrel/hop_report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {
namespace {

using Hop = std::pair<std::string, std::string>;

// The kit's peer: its protocol has no kinds, every frame the kit sends is a request.
constexpr const char* kCadProcess = "xtop.exe";
// The hops a reader looks for first, in the order of the chain.
const std::vector<Hop> kChainOrder = {{"tambrel", "genericcad"}, {"genericcad", "karvo"},      {"karvo", kCadProcess},
                                      {"tambrel", "cadobjects"}, {"genericcad", "cadobjects"}, {"karvo", "cadobjects"},
                                      {"karvo", "watchdog"}};

struct Calls {
  long requests = 0, releases = 0;
};

Calls callsOf(const HopFrames& frames, const Hop& hop) {
  const auto found = frames.find(hop);
  if (found == frames.end()) return {};
  // The CAD process's protocol has no kinds, so every frame counts as a request and none as a
  // release.
  if (hop.second == kCadProcess) return {found->second.frames, 0};
  return {found->second.requests, found->second.releases};
}

}  // namespace

double printHops(const TracedRun& run, int models) {
  std::vector<Hop> hops = kChainOrder;
  // Unknown hops are appended in map order; the find keeps each hop once across the three phases.
  for (const HopFrames* phase : {&run.start, &run.models, &run.end})
    for (const auto& [hop, frames] : *phase)
      if (hop.first != kCadProcess && std::find(hops.begin(), hops.end(), hop) == hops.end()) hops.push_back(hop);
  std::printf("  %-26s %16s %16s %18s\n", "hop (sender -> receiver)", "requests/model", "releases/model",
              "start+end requests");
  double perModel = 0;
  for (const Hop& hop : hops) {
    const Calls inModels = callsOf(run.models, hop);
    const Calls start = callsOf(run.start, hop), end = callsOf(run.end, hop);
    // A hop with no calls in any phase, fixed ones included, prints no row.
    if (inModels.requests + inModels.releases + start.requests + end.requests + start.releases + end.releases == 0)
      continue;
    // For example, 24 requests over 8 models give 3.00; start and end calls never enter perModel.
    const double requests = static_cast<double>(inModels.requests) / models;
    perModel += requests;
    std::printf("  %-26s %16.2f %16.2f %18ld\n", (hop.first + " -> " + hop.second).c_str(), requests,
                static_cast<double>(inModels.releases) / models, start.requests + end.requests);
  }
  return perModel;
}

}  // namespace bench
