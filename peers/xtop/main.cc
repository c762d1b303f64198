// xtop.exe, the CAD stand-in. Two ways to run:
//   xtop.exe [-g:no_graphics] [-i:rpc_input]   started by the kit, which hands it a
//                                              connected socket (XTOP_KIT_FD)
//   xtop.exe [-g:no_graphics] TRAIL_FILE       replays the trail and ends
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "peers/xtop/config.h"
#include "peers/xtop/fault_injector.h"
#include "peers/xtop/output_log.h"
#include "peers/xtop/request_server.h"
#include "peers/xtop/session.h"
#include "peers/xtop/trail_replayer.h"
#include "platform/system/environment.h"
#include "platform/toolkit/launch_contract.h"

namespace {

// The kit's connection, if the kit started this process: the descriptor it
// names, which must be an open socket. The variable is removed so that nothing
// this process might start inherits it.
int kitConnection() {
  const char* text = std::getenv(toolkit::kKitDescriptorVariable);
  if (text == nullptr) return -1;
  std::string_view value(text);
  int fd = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fd);
  ktsys::removeEnvironmentVariable(toolkit::kKitDescriptorVariable);
  if (ec != std::errc() || end != value.data() + value.size() || fd < 3) return -1;
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return -1;
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  std::filesystem::path workingDirectory = std::filesystem::current_path(ec);
  xtop::OutputLog log(workingDirectory);
  log.info("xtop.exe started, process " + std::to_string(::getpid()) + ", in " + workingDirectory.string());

  xtop::Config config;
  std::string error;
  if (!xtop::loadConfig(config, error)) {
    log.error(error);
    return 2;
  }

  std::string trail;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg == "-g:no_graphics" || arg == "-i:rpc_input") continue;
    if (!arg.empty() && arg[0] == '-') {
      log.error("ignoring the unknown option " + std::string(arg));
    } else if (trail.empty()) {
      trail = arg;
    } else {
      log.error("one trail file at a time; ignoring " + std::string(arg));
    }
  }

  if (!trail.empty()) {
    xtop::FaultInjector faults(config.faults, log, [] {
      for (;;) ::pause();
    });
    xtop::Session session(workingDirectory, config.workspace, log, faults);
    return xtop::TrailReplayer(session, log, workingDirectory).replay(trail);
  }

  int fd = kitConnection();
  if (fd < 0) {
    log.error("no trail file given and not started by the kit: nothing to do");
    return 2;
  }
  xtop::FaultInjector faults(config.faults, log, [fd] { xtop::RequestServer::waitForHangup(fd); });
  xtop::Session session(workingDirectory, config.workspace, log, faults);
  int code = xtop::RequestServer(fd, session, log).run();
  ::close(fd);
  return code;
}
