// The servers tambrel reaches, in a private registry and runtime directory: cadobjects,
// karvo, the watchdog and genericcad registered there, nothing of the user's setup let
// in (karvo's loadpoint, the CAD configuration, settings files and server logs stay in
// the installation and the sandbox). Ending it ends every server and CAD process a run
// left behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "bench/tambrel/tambrel_installation.h"
#include "platform/automation/tests/sandbox.h"

namespace bench {

class ChainSandbox {
 public:
  explicit ChainSandbox(const TambrelInstallation& installation);
  ~ChainSandbox();
  ChainSandbox(const ChainSandbox&) = delete;
  ChainSandbox& operator=(const ChainSandbox&) = delete;

  const std::string& dir() const { return sandbox_.dir(); }
  // The servers running in the sandbox.
  std::vector<pid_t> serverPids() const { return sandbox_.serverPids(); }
  // The CAD processes started from this sandbox (by karvo or by tambrel's pass 2).
  std::vector<pid_t> cadProcesses() const;
  // Ends the servers a run leaves lingering and waits for its CAD processes, so that
  // the next run starts the whole chain afresh.
  void endServers();

 private:
  automation::testing::ScopedEnv loadpoint_;
  automation::testing::ScopedEnv noWatchdogRecord_{"WATCHDOG_LOG", nullptr};
  automation::testing::ScopedEnv noMessageExecutable_{"PRO_COMM_MSG_EXE", nullptr};
  automation::testing::ScopedEnv noCadConfiguration_{"XTOP_CONFIG", nullptr};
  automation::testing::ScopedEnv noLogDirectory_{"AUTOMATION_LOG_DIR", nullptr};
  automation::testing::ScopedEnv profileDir_;
  automation::testing::Sandbox sandbox_;
};

// Every running process named xtop.exe on the machine, whoever started it.
std::vector<pid_t> allCadProcesses();

}  // namespace bench
