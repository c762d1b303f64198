// Activation (no server running; CoCreateInstance until the first call is answered)
// beside spawning a trivial program that listens on a Unix socket until a client's
// connect succeeds. Run pinned to one core.
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "bench/automation/bench_stats.h"
#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/co_cad_member.h"
#include "platform/automation/activation.h"
#include "platform/automation/tests/sandbox.h"

extern char** environ;

namespace {

constexpr int kSamples = 21;

double spawnAndConnect(const std::string& program, const std::string& path) {
  const auto start = bench::Clock::now();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) std::abort();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      close(fd);
      break;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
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
    sandbox.killServers();
    const auto start = bench::Clock::now();
    automation::ComPtr<ICoCADMember> member;
    LONG type = 0;
    if (FAILED(CoCreateInstance(karvo::CLSID_CoCADMember, nullptr, CLSCTX_LOCAL_SERVER, ICoCADMember::iid,
                                member.putVoid())) ||
        FAILED(member->GetType(&type))) {
      std::fprintf(stderr, "activation failed\n");
      return 1;
    }
    activation.push_back(std::chrono::duration<double, std::micro>(bench::Clock::now() - start).count());
    member.reset();
    floor.push_back(spawnAndConnect(automation::testing::binary("bench_trivial_listener"), sandbox.dir() + "/l.sock"));
  }
  std::sort(activation.begin(), activation.end());
  std::sort(floor.begin(), floor.end());
  bench::report("activation: CoCreateInstance + first call", activation[kSamples / 2], "spawn trivial + connect",
                floor[kSamples / 2], 2.0);
  CoUninitialize();
  return 0;
}
