// karvo driven by a client across processes, each figure beside its floor measured in
// the same run (a raw Unix-socket ping-pong):
//   - the median time of Open, GetAttributes, GetChildren, Erase and Close on an
//     assembly of 100 parts with 50 parameters each (the assembly too), over 1,000
//     cycles through ten such assemblies;
//   - GetChildren on the same assembly stored as the CAD system's version files, whose
//     unnumbered copies karvo keeps in step, beside GetChildren without them;
//   - the round trips each method makes: the client's calls to karvo, karvo's to the
//     CAD stand-in, to cadobjects and to the watchdog, counted on one more cycle;
//   - karvo's resident memory after the first cycle and after the last.
// Usage: bench_karvo (KT_BIN_DIR names the build's bin directory; bench/run pins it,
// and so every process it starts, to one core).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/karvo/bench_installation.h"
#include "bench/karvo/frame_trace.h"
#include "bench/karvo/process_info.h"
#include "bench/karvo/raw_ping_pong.h"
#include "bench/karvo/round_trip_goals.h"
#include "karvo/interfaces/cad_adapter.h"
#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/watchdog_client.h"
#include "peers/watchdog/watchdog_class.h"
#include "platform/automation/activation.h"
#include "platform/automation/tests/sandbox.h"

namespace {

namespace fs = std::filesystem;
using automation::Bstr;
using automation::ComPtr;
using automation::testing::ScopedEnv;
using Clock = std::chrono::steady_clock;
using bench::kMethodCount;

constexpr int kModels = 10;
constexpr int kComponents = 100;
constexpr int kParameters = 50;
constexpr int kCycles = 1000;
constexpr int kFloorRoundTrips = 20;  // per floor sample, one sample after each cycle
// A cycle on an assembly stored as version files after every fifth cycle, through two
// such assemblies; its GetChildren is set beside the one of the cycle just before.
constexpr int kVersionedEvery = 5;
constexpr int kVersionedModels = 2;
// A method should cost no more than its round trips, each at most what the runtime's
// own call may cost beside the same floor (bench_call's goal): the work between them
// is small next to a context switch.
constexpr double kTimeGoalPerRoundTrip = 1.5;
constexpr double kMemoryGoalMb = 1.0;
// Keeping the unnumbered copies in step may cost little beside listing the children.
constexpr double kVersionFilesGoal = 1.3;
const char* const kMethods[kMethodCount] = {"Open", "GetAttributes", "GetChildren", "Erase", "Close"};

// Runs one method's call; what is done around it (timing, tracing) is the caller's.
using Around = std::function<void(int method, const std::function<HRESULT()>& call)>;

template <class I>
ComPtr<I> create(const CLSID& clsid) {
  ComPtr<I> object;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, I::iid, object.putVoid())))
    throw std::runtime_error("cannot create an object of cadobjects");
  return object;
}

void check(HRESULT hr, const char* what) {
  if (hr != S_OK) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(hr));
}

// One cycle on a model, with fresh client objects as a client makes them for each file.
// Returns the number of attributes and of children the client received.
std::pair<LONG, LONG> cycle(ISpecificCADAdapter* adapter, const fs::path& model, const Around& around) {
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  auto attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  auto children = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
  const Bstr path(model.u16string());
  const std::function<HRESULT()> calls[kMethodCount] = {
      [&] { return adapter->Open(path.get(), member.get()); },
      [&] { return adapter->GetAttributes(path.get(), attributes.get()); },
      [&] { return adapter->GetChildren(path.get(), children.get()); },
      [&] { return adapter->Erase(); },
      [&] { return adapter->Close(); },
  };
  for (int m = 0; m < kMethodCount; ++m) {
    around(m, [&] {
      const HRESULT hr = calls[m]();
      check(hr, kMethods[m]);
      return hr;
    });
  }
  std::pair<LONG, LONG> sizes{0, 0};
  attributes->Size(&sizes.first);
  children->Size(&sizes.second);
  return sizes;
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when every version file (name.ext.1) in directory has its unnumbered copy
// beside it with the same bytes: the comparison of GetChildren with and without version
// files measures nothing unless karvo made and kept those copies.
bool unnumberedCopiesInStep(const fs::path& directory) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    const fs::path file = entry.path();
    if (file.extension() != ".1") continue;
    fs::path unnumbered = file;
    unnumbered.replace_extension();
    std::error_code error;
    if (!fs::is_regular_file(unnumbered, error) || fileText(unnumbered) != fileText(file)) return false;
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The processes around karvo, by the inodes of their sockets, so that a trace of
// karvo's sends can name the receiver.
std::map<unsigned long, std::string> peerSockets(const std::vector<std::pair<pid_t, std::string>>& peers) {
  std::map<unsigned long, std::string> peerOf;
  for (const auto& [pid, name] : peers)
    for (unsigned long inode : bench::socketInodes(pid)) peerOf[inode] = name;
  return peerOf;
}

// Ends karvo's CAD session and karvo itself, and makes sure the stand-in is gone too:
// nothing the benchmark started may outlive it.
class SessionEnd {
 public:
  SessionEnd(pid_t karvo, pid_t xtop) : karvo_(karvo), xtop_(xtop) {}
  ~SessionEnd() {
    for (pid_t pid : {karvo_, xtop_}) {
      for (int i = 0; i < 300 && automation::testing::isRunning(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (automation::testing::isRunning(pid)) kill(pid, SIGKILL);
    }
  }

 private:
  pid_t karvo_, xtop_;
};

int run() {
  bench::BenchInstallation installation(kModels, kVersionedModels, kComponents, kParameters);
  // Nothing of the user's setup may leak in, and nothing may be written outside the
  // installation and the sandbox.
  ScopedEnv loadpoint("KARVO_LOADPOINT", installation.loadpoint().c_str());
  ScopedEnv noWatchdogRecord("WATCHDOG_LOG", nullptr);
  ScopedEnv noMessageExecutable("PRO_COMM_MSG_EXE", nullptr);
  ScopedEnv noCadConfiguration("XTOP_CONFIG", nullptr);
  ScopedEnv noLogDirectory("AUTOMATION_LOG_DIR", nullptr);
  automation::testing::Sandbox sandbox(30000);
  sandbox.registerCadObjects(60000);
  for (const char* server : {"karvo", "watchdog"})
    if (automation::testing::run({automation::testing::binary(server), "-RegServer"}) != 0)
      throw std::runtime_error(std::string(server) + " -RegServer failed");
  bench::RawPingPong floor(sandbox.dir());

  std::vector<double> times[kMethodCount], floors;
  std::vector<double> childrenWithVersions, childrenWithout;  // paired, one of each per versioned cycle
  long rssFirstKb = 0, rssLastKb = 0;
  std::map<std::string, bench::SentFrames> counted[kMethodCount];
  bool traced = true;
  std::pair<LONG, LONG> received{0, 0};

  CoInitialize(nullptr);
  {
    ComPtr<ISpecificCADAdapter> adapter;
    ComPtr<ISarnelProcessWatchdog> watchdog;
    CLSID clsid{};
    check(CLSIDFromProgID(u"SpecificCADAdapter.ProEngineer", &clsid), "CLSIDFromProgID");
    check(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, ISpecificCADAdapter::iid, adapter.putVoid()),
          "activating karvo");
    check(CoCreateInstance(watchdog::CLSID_SarnelProcessWatchdog, nullptr, CLSCTX_LOCAL_SERVER,
                           ISarnelProcessWatchdog::iid, watchdog.putVoid()),
          "activating the watchdog");
    check(adapter.as<IWatchdogClient>()->SetWatchdog(watchdog.get()), "SetWatchdog");
    check(adapter->SetStartFile(Bstr(installation.settingsFile().u16string()).get()), "SetStartFile");
    check(adapter->Init(Bstr(installation.loadpoint().u16string()).get()), "Init");

    const std::vector<pid_t> servers = sandbox.serverPids();
    const pid_t karvo = bench::processNamed(servers, "karvo");
    const pid_t xtop = bench::childNamed(karvo, "xtop.exe");
    if (!karvo || !xtop) throw std::runtime_error("karvo or its CAD session is not running");
    SessionEnd end(karvo, xtop);

    const Around timed = [&](int method, const std::function<HRESULT()>& call) {
      const auto start = Clock::now();
      call();
      times[method].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    };
    const Around childrenTimed = [&](int method, const std::function<HRESULT()>& call) {
      const auto start = Clock::now();
      call();
      if (method == bench::kGetChildren)
        childrenWithVersions.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    };
    for (int c = 0; c < kCycles; ++c) {
      received = cycle(adapter.get(), installation.assembly(c % kModels), timed);
      if (c % kVersionedEvery == 0) {
        childrenWithout.push_back(times[bench::kGetChildren].back());
        const int set = c / kVersionedEvery % kVersionedModels;
        if (cycle(adapter.get(), installation.versionedAssembly(set), childrenTimed).second != received.second)
          throw std::runtime_error("the assembly stored as version files has other children");
      }
      floors.push_back(floor.microsPerRoundTrip(kFloorRoundTrips));
      if (c == 0) rssFirstKb = bench::statusKb(karvo, "VmRSS");
    }
    rssLastKb = bench::statusKb(karvo, "VmRSS");
    for (int set = 0; set < kVersionedModels; ++set) {
      if (!unnumberedCopiesInStep(installation.versionedAssembly(set).parent_path()))
        throw std::runtime_error("karvo left unnumbered copies missing or stale in " +
                                 installation.versionedAssembly(set).parent_path().string());
    }

    // One more cycle, traced method by method.
    const std::string traceFile = sandbox.dir() + "/karvo.trace";
    const Around tracedCall = [&](int method, const std::function<HRESULT()>& call) {
      bench::FrameTrace trace;
      if (!traced || !(traced = trace.start(karvo, traceFile))) {
        call();
        return;
      }
      call();
      // One-way releases may leave karvo just after its reply: let them out.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      trace.stop();
      const pid_t cadobjects = bench::processNamed(sandbox.serverPids(), "cadobjects");
      const pid_t watchdogPid = bench::processNamed(sandbox.serverPids(), "watchdog");
      counted[method] = bench::framesByPeer(traceFile, peerSockets({{getpid(), "client"},
                                                                    {xtop, "xtop.exe"},
                                                                    {cadobjects, "cadobjects"},
                                                                    {watchdogPid, "watchdog"}}));
    };
    cycle(adapter.get(), installation.assembly(0), tracedCall);

    adapter->Exit();  // ends the CAD session and karvo; the call itself gets no answer
  }
  CoUninitialize();

  const double floorUs = median(floors);
  std::printf("karvo: assembly of %d parts, %d parameters each model; %d cycles over %d assemblies; client "
              "received %ld attributes, %ld children\n",
              kComponents, kParameters, kCycles, kModels, static_cast<long>(received.first),
              static_cast<long>(received.second));
  std::printf("medians; floor: raw Unix-socket ping-pong of 64-byte frames, %d per sample, one sample per cycle, "
              "same run\n",
              kFloorRoundTrips);
  const bench::RoundTripGoals goals(kComponents, kParameters);
  for (int m = 0; m < kMethodCount; ++m) {
    const double us = median(times[m]);
    const double ratio = us / floorUs;
    std::printf("karvo %-14s median %10.2f us | raw ping-pong median %6.2f us | ratio %8.2f", kMethods[m], us,
                floorUs, ratio);
    if (traced) {
      const long trips = bench::total(counted[m]);
      std::printf(" = %.2f per round trip (goal <= %.1f) %s\n", ratio / trips, kTimeGoalPerRoundTrip,
                  ratio / trips <= kTimeGoalPerRoundTrip ? "ok" : "MISSED");
    } else {
      std::printf("\n");
    }
  }
  const double withVersions = median(childrenWithVersions), without = median(childrenWithout);
  std::printf("karvo GetChildren with version files median %10.2f us | the same assembly without them median %10.2f "
              "us (%zu cycles each, paired) | ratio %.2f (goal <= %.1f) %s\n",
              withVersions, without, childrenWithVersions.size(), withVersions / without, kVersionFilesGoal,
              withVersions / without <= kVersionFilesGoal ? "ok" : "MISSED");
  if (traced) {
    std::printf("round trips per call (counted from a trace of karvo's sends), goal: no more than the work needs\n");
    for (int m = 0; m < kMethodCount; ++m) bench::printRoundTrips(kMethods[m], counted[m], goals.of(m));
  } else {
    std::printf("round trips: not counted (strace is missing or may not attach to karvo)\n");
  }
  const double growthMb = (rssLastKb - rssFirstKb) / 1024.0;
  std::printf("memory: karvo VmRSS after cycle 1 %ld kB, after cycle %d %ld kB: growth %+.2f MB (goal < %.1f MB) %s\n",
              rssFirstKb, kCycles, rssLastKb, growthMb, kMemoryGoalMb, growthMb < kMemoryGoalMb ? "ok" : "MISSED");
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_karvo: %s\n", e.what());
    return 2;
  }
}
