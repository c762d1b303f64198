#include "platform/automation/activation.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "platform/automation/apartment.h"
#include "platform/automation/registry.h"
#include "platform/automation/runtime_settings.h"
#include "platform/automation/server_launch.h"
#include "platform/automation/socket.h"
#include "platform/system/process.h"

using automation::Apartment;

namespace automation {
namespace {

using Clock = std::chrono::steady_clock;

// The activation lock, so that clients activating one class at the same moment start
// one server between them.
class ActivationLock {
 public:
  ActivationLock(const std::string& path, Clock::time_point deadline)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    while (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (Clock::now() >= deadline) {
        close(fd_);
        fd_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~ActivationLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Asks the server that publishes the class (the link names its endpoint) for its class
// object, over the connection to that server if there is one already. Returns
// RPC_S_SERVER_UNAVAILABLE when no server publishes the class, CO_E_SERVER_EXEC_FAILURE
// when its server does not answer by the deadline (it may be stopped or stuck).
HRESULT requestClassObject(Apartment& apartment, const std::string& link, REFCLSID clsid, REFIID riid,
                           void** object, Clock::time_point deadline) {
  std::vector<char> target(maxSocketPathLength() + 2);
  const ssize_t n = readlink(link.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return RPC_S_SERVER_UNAVAILABLE;
  std::shared_ptr<Channel> channel;
  HRESULT hr = apartment.channelTo(std::string(target.data(), static_cast<std::size_t>(n)), channel, deadline);
  if (FAILED(hr)) return hr == E_ACCESSDENIED ? hr : RPC_S_SERVER_UNAVAILABLE;
  Writer request;
  const std::uint32_t callId = apartment.beginRequest(request, 0, riid, kMethodGetClassObject);
  request.guid(clsid);
  std::vector<std::uint8_t> reply;
  hr = apartment.call(channel, request, callId, reply, deadline);
  if (hr == RPC_E_TIMEOUT) return CO_E_SERVER_EXEC_FAILURE;
  if (FAILED(hr)) return RPC_S_SERVER_UNAVAILABLE;
  Reader body(reply.data(), reply.size());
  return apartment.readReference(body, riid, channel, object);
}

// Waits for a started server to publish the class; the server is ended with whatever it
// started if it does not in time, so that no half-started server is left behind.
HRESULT awaitServer(Apartment& apartment, LaunchedServer& server, const std::string& link, REFCLSID clsid,
                    REFIID riid, void** object, Clock::time_point deadline) {
  HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
  bool alive = true;
  while (alive) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{server.readyFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char signal[16];
    const ssize_t n = read(server.readyFd, signal, sizeof signal);
    if (n <= 0) alive = false;  // the server has ended: no more announcements will come
    // It published a class (perhaps not ours yet), or it ended: look in either case.
    hr = requestClassObject(apartment, link, clsid, riid, object, deadline);
    if (hr != RPC_S_SERVER_UNAVAILABLE) break;
    hr = CO_E_SERVER_EXEC_FAILURE;
  }
  close(server.readyFd);
  if (hr == CO_E_SERVER_EXEC_FAILURE && alive) ktsys::ProcessControl::platform().killGroup(server.pid);
  return hr;
}

}  // namespace
}  // namespace automation

HRESULT CoInitialize(void*) { return Apartment::enter(); }

void CoUninitialize() { Apartment::leave(); }

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD, DWORD* cookie) {
  Apartment* apartment = Apartment::current();
  if (!apartment) return CO_E_NOTINITIALIZED;
  if (!cookie) return E_POINTER;
  if (!(context & CLSCTX_LOCAL_SERVER)) return E_INVALIDARG;
  std::uint32_t value = 0;
  const HRESULT hr = apartment->registerClassObject(clsid, factory, value);
  *cookie = value;
  return hr;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  Apartment* apartment = Apartment::current();
  return apartment ? apartment->revokeClassObject(cookie) : CO_E_NOTINITIALIZED;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
  using namespace automation;
  if (!object) return E_POINTER;
  *object = nullptr;
  Apartment* apartment = Apartment::current();
  if (!apartment) return CO_E_NOTINITIALIZED;
  if (!(context & CLSCTX_LOCAL_SERVER)) return REGDB_E_CLASSNOTREG;
  if (apartment->localClassObject(clsid, riid, object)) return S_OK;

  // Everything from here on, a running server's answer included, counts against one limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(activationTimeoutMs());
  std::string dir;
  if (HRESULT hr = runtimeDirectory(dir); FAILED(hr)) return hr;
  const std::string link = classLinkPath(dir, clsid);
  HRESULT hr = requestClassObject(*apartment, link, clsid, riid, object, deadline);
  if (hr != RPC_S_SERVER_UNAVAILABLE) return hr;

  ActivationLock lock(dir + "/" + toString(clsid) + ".lock", deadline);
  if (!lock.held()) return CO_E_SERVER_EXEC_FAILURE;
  // Started by the lock's last holder?
  hr = requestClassObject(*apartment, link, clsid, riid, object, deadline);
  if (hr != RPC_S_SERVER_UNAVAILABLE) return hr;

  std::string localServer;
  RegistryStore registry;
  hr = registry.getValue("CLSID\\" + toString(clsid) + "\\LocalServer32", "", localServer);
  if (hr == REGDB_E_KEYMISSING) return REGDB_E_CLASSNOTREG;
  if (FAILED(hr)) return hr;
  LaunchedServer server;
  if (FAILED(launchServer(localServer, server))) return CO_E_SERVER_EXEC_FAILURE;
  return awaitServer(*apartment, server, link, clsid, riid, object, deadline);
}

HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid) {
  using namespace automation;
  if (!progId || !clsid) return E_POINTER;
  std::string name;
  for (const OLECHAR* c = progId; *c; ++c) {
    // Program identifiers are plain ASCII; anything else names no class.
    if (*c > 0x7e || *c < 0x20 || *c == u'\\') return REGDB_E_CLASSNOTREG;
    name += static_cast<char>(*c);
  }
  std::string text;
  RegistryStore registry;
  const HRESULT hr = registry.getValue(name + "\\CLSID", "", text);
  if (hr == REGDB_E_KEYMISSING) return REGDB_E_CLASSNOTREG;
  if (FAILED(hr)) return hr;
  const std::optional<GUID> parsed = parseGuid(text);
  if (!parsed) return REGDB_E_CLASSNOTREG;
  *clsid = *parsed;
  return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  automation::ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::iid, factory.putVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, object);
}
