// watchdog: the local server of the process watchdog, which kills registered processes
// whose operations run past their time limits.
//
//   watchdog -RegServer        register its class (this executable serves it)
//   watchdog -UnregServer      remove it again
//   watchdog [-Embedding] [-log FILE] [-linger-ms N]
//                              serve; record events in FILE (or $WATCHDOG_LOG); end N ms
//                              (default 5000) after the last object is released and the
//                              last registered process is gone
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "peers/watchdog/event_log.h"
#include "peers/watchdog/log_file.h"
#include "peers/watchdog/options.h"
#include "peers/watchdog/process_tree.h"
#include "peers/watchdog/registration.h"
#include "peers/watchdog/watchdog.h"
#include "peers/watchdog/watchdog_class.h"
#include "peers/watchdog/watchdog_object.h"
#include "platform/automation/activation.h"
#include "platform/automation/call_context.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/message_loop.h"
#include "platform/automation/registrar.h"
#include "platform/system/process.h"

namespace {

using namespace watchdog;

// How often running operations are checked against their limits, at the latest: a limit
// is enforced this much late at most.
constexpr int kCheckIntervalMs = 100;

int registration(Options::Mode mode) {
  automation::RegistryStore store;
  const std::string module = automation::registeredModulePath(ktsys::executablePath());
  if (module.empty()) {
    std::fprintf(stderr, "watchdog: cannot tell its own executable's path\n");
    return 1;
  }
  const HRESULT hr = mode == Options::Mode::kRegister ? registerServer(store, module) : unregisterServer(store, module);
  if (FAILED(hr)) std::fprintf(stderr, "watchdog: registry not changed (%08X)\n", static_cast<unsigned>(hr));
  return FAILED(hr) ? 1 : 0;
}

// Serves until, for the linger time, no client has held an object and no process has
// been registered.
int serveIn(Watchdog& watchdog, int lingerMs) {
  std::mutex lock;  // calls and checks never overlap
  auto factory =
      automation::make<automation::ClassFactory>([&watchdog, &lock](IUnknown* outer, REFIID riid, void** object) {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return automation::make<WatchdogObject>(watchdog, lock)->QueryInterface(riid, object);
      });
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(CLSID_SarnelProcessWatchdog, factory.get(), CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie))) {
    std::fprintf(stderr, "watchdog: cannot publish its class\n");
    return 1;
  }
  auto idleSince = Clock::now();
  bool wasIdle = true;
  for (;;) {
    automation::pumpApartment(kCheckIntervalMs);
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> held(lock);
    watchdog.check(now);
    const bool idle =
        automation::exportedObjects() == 0 && WatchdogObject::liveCount() == 0 && !watchdog.watching();
    if (idle && !wasIdle) idleSince = now;
    wasIdle = idle;
    if (idle && now - idleSince >= std::chrono::milliseconds(lingerMs)) break;
  }
  CoRevokeClassObject(cookie);
  return 0;
}

int serve(const Options& options) {
  std::unique_ptr<LineSink> sink;
  if (!options.logPath.empty()) {
    std::string error;
    sink = openLogFile(options.logPath, error);
    if (!sink) {
      std::fprintf(stderr, "watchdog: cannot open its log: %s\n", error.c_str());
      return 1;
    }
  }
  EventLog log(std::move(sink));
  Watchdog watchdog(ProcessTree::platform(), log);
  automation::enterCallerAwareApartment();
  const int status = serveIn(watchdog, options.lingerMs);
  CoUninitialize();  // before the watchdog goes: objects that are left refer to it
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Options> options =
      parseOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv(kLogVariable), error);
  if (!options) {
    std::fprintf(stderr, "watchdog: %s\n", error.c_str());
    return 2;
  }
  if (options->mode != Options::Mode::kServe) return registration(options->mode);
  return serve(*options);
}
