// karvo: the automation server of the CAD adapter.
//
//   karvo -RegServer     register the server, its class and its type library; exit
//   karvo -UnregServer   remove them again; exit
//   karvo [-Embedding]   serve (as activation starts it)
//
// The switches are found anywhere after a '-' or '/' and must end the command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "karvo/interfaces/class_ids.h"
#include "karvo/karvo/command_line.h"
#include "karvo/karvo/registration.h"
#include "karvo/karvo/server_module.h"
#include "karvo/karvo/server_places.h"
#include "karvo/proeadapter/proe_adapter.h"
#include "platform/automation/activation.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/message_loop.h"
#include "platform/toolkit/toolkit.h"

namespace {

// How long the ending server gives other threads to finish.
constexpr auto kEndingPause = std::chrono::milliseconds(1000);

std::string argumentsOf(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

// Registration results become the exit code: 0 for success; a failure is named on
// standard error, since an exit code holds only its low bits.
int exitCodeFor(const char* what, HRESULT hr) {
  if (SUCCEEDED(hr)) return 0;
  std::fprintf(stderr, "karvo: %s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
  return 1;
}

int serve() {
  karvo::ServerModule module;
  auto kit = toolkit::makeProcessToolkit();
  karvo::ProECADSystem cadSystem(*kit, karvo::serverPlaces());
  karvo::AdapterProcess process;
  process.cadSystem = &cadSystem;
  process.lockModule = [&module] { module.lock(); };
  process.unlockModule = [&module] { module.unlock(); };
  process.exitProcess = [] { std::exit(0); };
  const std::string module_path = karvo::modulePath();
  process.executableName = std::filesystem::path(module_path).filename().string();

  module.startMonitor(GetCurrentThreadId());
  auto factory = automation::make<automation::ClassFactory>(
      [&process](IUnknown* outer, REFIID riid, void** object) -> HRESULT {
        if (!object) return E_POINTER;
        *object = nullptr;
        // An outer object of another process cannot aggregate this one.
        if (outer) return CLASS_E_NOAGGREGATION;
        auto adapter = automation::make<karvo::PROEAdapter>(process);
        return adapter->QueryInterface(riid, object);
      },
      [&module](bool lock) { lock ? module.lock() : module.unlock(); });
  DWORD cookie = 0;
  CoRegisterClassObject(karvo::CLSID_PROEAdapter, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0)) DispatchMessageA(&message);
  CoRevokeClassObject(cookie);
  std::this_thread::sleep_for(kEndingPause);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  int code = 0;
  switch (karvo::parseServerCommand(argumentsOf(argc, argv))) {
    case karvo::ServerCommand::RegServer:
      code = exitCodeFor("registration", karvo::registerServer(karvo::modulePath()));
      break;
    case karvo::ServerCommand::UnregServer:
      code = exitCodeFor("unregistration", karvo::unregisterServer(karvo::modulePath()));
      break;
    case karvo::ServerCommand::Serve:
      code = serve();
      break;
  }
  CoUninitialize();
  return code;
}
