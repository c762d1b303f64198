// Activation (no server running; CoCreateInstance until the first call is answered)
// beside spawning a trivial program that listens on a Unix socket until a client's
// connect succeeds. Run pinned to one core.
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "bench/automation/bench_stats.h"
#include "bench/automation/raw_socket.h"
#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/co_cad_member.h"
#include "platform/automation/activation.h"
#include "platform/automation/tests/sandbox.h"

extern char** environ;

namespace {

// An odd count, so after sorting, index kSamples / 2 = 10 is the exact middle of the 21 samples.
constexpr int kSamples = 21;

// Timed from before the spawn until the first connect that succeeds, so it covers process start,
// bind and listen. Each failed connect waits 50 µs before trying again. The child is reaped only
// after the clock stops, so its exit is not counted.
double spawnAndConnect(const std::string& program, const std::string& path) {
  const auto start = bench::Clock::now();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) std::abort();
  int fd;
  while ((fd = bench::tryConnect(path.c_str())) < 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  close(fd);
  const double micros = std::chrono::duration<double, std::micro>(bench::Clock::now() - start).count();
  waitpid(pid, nullptr, 0);
  return micros;
}

}  // namespace

int main() {
  automation::testing::Sandbox sandbox(10000);
  sandbox.registerCadObjects(60000);
  CoInitialize(nullptr);
  std::vector<double> activation, floor;
  for (int i = 0; i < kSamples; ++i) {
    // Every sample starts with no server, so CoCreateInstance has to launch one.
    sandbox.killServers();
    const auto start = bench::Clock::now();
    automation::ComPtr<ICoCADMember> member;
    LONG type = 0;
    // The GetType call is inside the timed span, so a sample ends only when the new server has
    // answered a call.
    if (FAILED(CoCreateInstance(karvo::CLSID_CoCADMember, nullptr, CLSCTX_LOCAL_SERVER, ICoCADMember::iid,
                                member.putVoid())) ||
        FAILED(member->GetType(&type))) {
      std::fprintf(stderr, "activation failed\n");
      return 1;
    }
    activation.push_back(std::chrono::duration<double, std::micro>(bench::Clock::now() - start).count());
    // The reference is dropped before the floor sample, so the next killServers finds nothing
    // still held.
    member.reset();
    floor.push_back(spawnAndConnect(automation::testing::binary("bench_trivial_listener"), sandbox.dir() + "/l.sock"));
  }
  std::sort(activation.begin(), activation.end());
  std::sort(floor.begin(), floor.end());
  // The activation passes if its median is at most 2.0 times the median of the spawn-and-connect
  // floor.
  bench::report("activation: CoCreateInstance + first call", activation[kSamples / 2], "spawn trivial + connect",
                floor[kSamples / 2], 2.0);
  CoUninitialize();
  return 0;
}
