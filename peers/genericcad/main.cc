// genericcad: the local server of the generic CAD adapter, which serves CAD system 7
// through the specific adapter registered as "SpecificCADAdapter.ProEngineer".
//
//   genericcad -RegServer        register its class (this executable serves it)
//   genericcad -UnregServer      remove it again
//   genericcad [-Embedding] [-linger-ms N]
//                                serve; end N ms (default 5000) after no client holds
//                                any of its objects
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "peers/genericcad/generic_cad_adapter.h"
#include "peers/genericcad/options.h"
#include "peers/genericcad/registration.h"
#include "platform/automation/activation.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/message_loop.h"
#include "platform/automation/registrar.h"
#include "platform/system/process.h"

namespace {

using namespace genericcad;
using Clock = std::chrono::steady_clock;

// How long one turn of the serving loop waits for calls before it looks at the time.
constexpr int kPumpSliceMs = 200;

int registration(Options::Mode mode) {
  automation::RegistryStore store;
  const std::string module = automation::registeredModulePath(ktsys::executablePath());
  if (module.empty()) {
    std::fprintf(stderr, "genericcad: cannot tell its own executable's path\n");
    return 1;
  }
  const HRESULT hr = mode == Options::Mode::kRegister ? registerServer(store, module) : unregisterServer(store, module);
  if (FAILED(hr)) std::fprintf(stderr, "genericcad: registry not changed (%08X)\n", static_cast<unsigned>(hr));
  return FAILED(hr) ? 1 : 0;
}

// Serves until no client has held an object for the linger time. An object holds its
// specific adapter only while a client holds the object, so nothing is left then.
int serve(int lingerMs) {
  auto factory = automation::make<automation::ClassFactory>([](IUnknown* outer, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;  // an outer object cannot span processes
    return automation::make<GenericCADAdapter>(SpecificAdapterFactory::activation())->QueryInterface(riid, object);
  });
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(karvo::CLSID_GenericCADAdapter, factory.get(), CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie))) {
    std::fprintf(stderr, "genericcad: cannot publish its class\n");
    return 1;
  }
  auto idleSince = Clock::now();
  bool wasIdle = true;
  for (;;) {
    automation::pumpApartment(kPumpSliceMs);
    const auto now = Clock::now();
    const bool idle = automation::exportedObjects() == 0 && GenericCADAdapter::liveCount() == 0;
    if (idle && !wasIdle) idleSince = now;
    wasIdle = idle;
    if (idle && now - idleSince >= std::chrono::milliseconds(lingerMs)) break;
  }
  CoRevokeClassObject(cookie);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Options> options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "genericcad: %s\n", error.c_str());
    return 2;
  }
  if (options->mode != Options::Mode::kServe) return registration(options->mode);
  CoInitialize(nullptr);
  const int status = serve(options->lingerMs);
  CoUninitialize();
  return status;
}
