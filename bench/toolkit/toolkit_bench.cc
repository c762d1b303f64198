// Benchmark of the CAD toolkit layer against xtop.exe, each figure beside its
// floor measured in the same run:
//   - one kit call (ProParameterValueGet) beside a raw Unix-socket ping-pong,
//   - the visit of a model with 10,000 parameters, and its round trips,
//   - a session start until the first call is answered, beside a trivial
//     spawn of a program that connects back.
// Usage: toolkit_bench BIN_DIR (run.sh pins it, and so its children, to one core).
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/toolkit/bench_peer.h"
#include "platform/system/process.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/toolkit.h"

namespace {

using Clock = std::chrono::steady_clock;
using toolkit::kOk;

constexpr int kParameters = 10000;
// Each call sample times 200 calls and divides, so a sample of 3000 us gives 15 us a call.
constexpr int kCallsPerSample = 200;
// The sample counts are odd, so median picks one real middle sample: 51 sorted values give index
// 25.
constexpr int kCallSamples = 51;
constexpr int kVisitSamples = 21;
constexpr int kStartSamples = 21;
// The goals are upper limits. kCallGoal and kStartGoal apply to the ratio of a median to its
// floor's median, and kVisitRoundTripGoal to the round trips of one visit.
constexpr double kCallGoal = 1.5;
constexpr double kStartGoal = 3.0;
constexpr std::uint64_t kVisitRoundTripGoal = 20;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // values is a copy, so sorting leaves the caller's vector untouched. With an even count the
  // upper of the two middle values is returned.
  return values[values.size() / 2];
}

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The benchmark's temporary directory, removed however the run ends.
std::filesystem::path scratch;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "toolkit_bench: %s\n", what.c_str());
  // scratch is removed on every failure once it is set; before mkdtemp succeeds it is empty and
  // nothing is removed.
  if (!scratch.empty()) std::filesystem::remove_all(scratch);
  std::exit(2);
}

// A peer process on the far end of a socket pair, as the kit starts xtop.exe.
struct Peer {
  ktsys::ProcessId pid = 0;
  int fd = -1;

  Peer(const std::string& program, const char* mode) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("socketpair");
    ktsys::LaunchRequest request;
    request.program = program;
    request.arguments = {mode};
    // The peer finds its socket as descriptor 3, the number that inheritedDescriptors maps ends[1]
    // to.
    request.environment = {std::string(toolkit::kKitDescriptorVariable) + "=3"};
    request.inheritedDescriptors = {{ends[1], 3}};
    request.ownProcessGroup = true;
    if (ktsys::ProcessControl::platform().launch(request, pid)) fail("cannot start " + program);
    ::close(ends[1]);
    fd = ends[0];
  }
  ~Peer() {
    ::close(fd);
    ktsys::ProcessControl::platform().reap(pid, true);
  }
};

bool exchange(int fd, std::vector<char>& message) {
  if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
    return false;
  // The reply overwrites message in place and may arrive in several pieces, so reading goes on
  // until all 32 bytes are back.
  for (std::size_t got = 0; got < message.size();) {
    ssize_t n = ::recv(fd, message.data() + got, message.size() - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void report(const char* what, double value, const char* unit) {
  std::printf("  %-52s %10.2f %s\n", what, value, unit);
}

bool verdict(bool met) {
  std::printf("  %s\n", met ? "goal met" : "GOAL MISSED");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: toolkit_bench BIN_DIR");
  const std::filesystem::path bin = std::filesystem::absolute(argv[1]);
  const std::string xtop = (bin / "xtop.exe").string();
  const std::string peer = (bin / "toolkit_bench_peer").string();

  std::string pattern = (std::filesystem::temp_directory_path() / "kt_toolkit_bench_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  const std::filesystem::path dir = pattern;
  scratch = dir;
  std::filesystem::create_directories(dir / "work");
  // The kit is given an empty message executable through the environment, and XTOP_CONFIG is
  // removed from this process's environment.
  std::ofstream(dir / "pro_comm_msg.exe") << "";
  ::setenv(toolkit::kMessageExecutableVariable, (dir / "pro_comm_msg.exe").c_str(), 1);
  ::unsetenv("XTOP_CONFIG");
  {
    std::ofstream model(dir / "big.prt");
    model << "xtop-model 1\ntype PRT\n";
    // The parameters are named P0 to P9999, so the P5000 read below lies in the middle of the
    // model.
    for (int i = 0; i < kParameters; ++i)
      model << "param P" << i << " text = value of parameter " << i << "\n";
    model << "end\n";
  }

  const std::string command = "\"" + xtop + "\" -g:no_graphics -i:rpc_input";
  toolkit::ProStartOptions options;
  options.workingDirectory = (dir / "work").string();
  auto kit = toolkit::makeProcessToolkit();
  if (kit->ProSessionStart(command, options) != kOk) fail("cannot start " + xtop);
  toolkit::ProMdl mdl;
  toolkit::ProModelitem item;
  toolkit::ProParameter param;
  // The one parameter read in the call benchmark is P5000 of part big, retrieved from the scratch
  // directory.
  if (kit->ProDirectoryChange(std::u16string(dir.u16string())) != kOk ||
      kit->ProMdlRetrieve(u"big", toolkit::kMdlPart, mdl) != kOk ||
      kit->ProMdlToModelitem(mdl, item) != kOk || kit->ProParameterInit(item, u"P5000", param) != kOk)
    fail("cannot load the benchmark model");

  bool allMet = true;
  std::printf("toolkit benchmark: medians, floors measured in the same run\n");

  // One call beside a raw ping-pong, samples interleaved so that both see the same machine.
  {
    Peer echo(peer, "echo");
    std::vector<char> message(bench::kMessageSize, 'x');
    std::vector<double> call, raw;
    toolkit::ProParamvalue value;
    for (int s = 0; s < kCallSamples; ++s) {
      auto t0 = Clock::now();
      for (int i = 0; i < kCallsPerSample; ++i)
        if (kit->ProParameterValueGet(param, value) != kOk) fail("ProParameterValueGet failed");
      auto t1 = Clock::now();
      // Within each sample the kit calls and the ping-pongs run back to back, so a change in
      // machine load hits both figures of that sample.
      for (int i = 0; i < kCallsPerSample; ++i)
        if (!exchange(echo.fd, message)) fail("ping-pong failed");
      auto t2 = Clock::now();
      call.push_back(microseconds(t1 - t0) / kCallsPerSample);
      raw.push_back(microseconds(t2 - t1) / kCallsPerSample);
    }
    // For example, a median call of 12 us over a raw median of 10 us gives 1.2, within the goal of
    // 1.5.
    double ratio = median(call) / median(raw);
    std::printf("\none kit call round trip (goal: at most %.1fx the raw ping-pong)\n", kCallGoal);
    report("ProParameterValueGet", median(call), "us");
    report("raw Unix-socket ping-pong (32-byte messages)", median(raw), "us");
    report("ratio", ratio, "x");
    allMet &= verdict(ratio <= kCallGoal);
  }

  // The visit of 10,000 parameters.
  {
    std::vector<double> visit, visitAndRead;
    std::uint64_t trips = 0;
    toolkit::ProParamvalue value;
    for (int s = 0; s < kVisitSamples; ++s) {
      int seen = 0;
      auto before = kit->requestCount();
      auto t0 = Clock::now();
      kit->ProParameterVisit(item, nullptr, [&](const toolkit::ProParameter&) {
        ++seen;
        return kOk;
      });
      auto t1 = Clock::now();
      // trips keeps only the last sample's count, and that one figure is reported and judged.
      trips = kit->requestCount() - before;
      if (seen != kParameters) fail("the visit missed parameters");
      kit->ProParameterVisit(
          item, nullptr, [&](const toolkit::ProParameter& p) { return kit->ProParameterValueGet(p, value); });
      auto t2 = Clock::now();
      visit.push_back(microseconds(t1 - t0) / 1000);
      visitAndRead.push_back(microseconds(t2 - t1) / 1000);
    }
    std::printf("\nvisit of %d parameters (goal: at most %llu round trips)\n", kParameters,
                static_cast<unsigned long long>(kVisitRoundTripGoal));
    report("ProParameterVisit", median(visit), "ms");
    report("round trips per visit", static_cast<double>(trips), "");
    report("visit reading each value (one call per value)", median(visitAndRead), "ms");
    allMet &= verdict(trips <= kVisitRoundTripGoal);
  }
  // The first session ends here, and each start sample below starts and ends its own.
  kit->ProSessionEnd();

  // A session start beside a trivial spawn-and-connect.
  {
    std::vector<double> start, spawn;
    std::u16string current;
    for (int s = 0; s < kStartSamples; ++s) {
      auto t0 = Clock::now();
      // A start counts as done only when a first call, ProDirectoryCurrentGet, has been answered.
      if (kit->ProSessionStart(command, options) != kOk || kit->ProDirectoryCurrentGet(current) != kOk)
        fail("session start failed");
      auto t1 = Clock::now();
      // The session end falls between t1 and t2, so it is in neither figure.
      kit->ProSessionEnd();
      auto t2 = Clock::now();
      {
        Peer hello(peer, "hello");
        char byte;
        if (::recv(hello.fd, &byte, 1, 0) != 1) fail("the trivial peer did not connect");
        // The floor covers socketpair, launch and the first byte. The close and reap of the peer
        // at the end of the block are not timed.
        spawn.push_back(microseconds(Clock::now() - t2) / 1000);
      }
      start.push_back(microseconds(t1 - t0) / 1000);
    }
    // For example, starts of 30 ms over spawns of 12 ms give 2.5, within the goal of 3.0.
    double ratio = median(start) / median(spawn);
    std::printf("\nsession start until the first call is answered (goal: at most %.1fx a trivial spawn)\n",
                kStartGoal);
    report("start operation and first call", median(start), "ms");
    report("trivial spawn and connect", median(spawn), "ms");
    report("ratio", ratio, "x");
    allMet &= verdict(ratio <= kStartGoal);
  }

  std::filesystem::remove_all(dir);
  std::printf("\n%s\n", allMet ? "all goals met" : "SOME GOALS MISSED");
  // The exit status is 0 when every goal is met and 1 when any is missed, while fail exits with 2
  // before reaching this line.
  return allMet ? 0 : 1;
}
