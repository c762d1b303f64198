// xtop.exe, the CAD stand-in. Two ways to run:
//   xtop.exe [-g:no_graphics] [-i:rpc_input]   started by the kit, which tells it in
//                                              its environment how to reach the kit
//   xtop.exe [-g:no_graphics] TRAIL_FILE       replays the trail and ends
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "peers/xtop/config.h"
#include "peers/xtop/fault_injector.h"
#include "peers/xtop/output_log.h"
#include "peers/xtop/request_server.h"
#include "peers/xtop/session.h"
#include "peers/xtop/trail_replayer.h"
#include "platform/system/process.h"
#include "platform/toolkit/cad_link.h"

namespace {

// A trail replay has no kit to wait for: a process that stops answering there
// waits until it is killed.
[[noreturn]] void hangForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  std::filesystem::path workingDirectory = std::filesystem::current_path(ec);
  xtop::OutputLog log(workingDirectory);
  log.info("xtop.exe started, process " + std::to_string(ktsys::currentProcessId()) + ", in " +
           workingDirectory.string());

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
    xtop::FaultInjector faults(config.faults, log, hangForever);
    xtop::Session session(workingDirectory, config.workspace, log, faults);
    return xtop::TrailReplayer(session, log, workingDirectory).replay(trail);
  }

  std::unique_ptr<toolkit::Connection> kit = toolkit::connectToKit(error);
  if (!kit) {
    if (!error.empty()) log.error("cannot reach the kit: " + error);
    log.error("no trail file given and not started by the kit: nothing to do");
    return 2;
  }
  xtop::FaultInjector faults(config.faults, log, [&kit] { xtop::RequestServer::waitForHangup(*kit); });
  xtop::Session session(workingDirectory, config.workspace, log, faults);
  return xtop::RequestServer(*kit, session, log).run();
}
