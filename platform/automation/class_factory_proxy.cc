// IClassFactory across processes: its proxy and stubs, which hand back a reference the
// caller owns.
#include "platform/automation/class_factory.h"

#include "platform/automation/apartment.h"
#include "platform/automation/interface_info.h"
#include "platform/automation/proxy.h"

namespace automation {

namespace {

// Method numbers shared by the proxy and the stubs; they key the stub table that
// registerClassFactoryInterface files.
constexpr std::uint32_t kCreateInstance = 1;
constexpr std::uint32_t kLockServer = 2;

class ClassFactoryProxy final : public ProxyOf<IClassFactory> {
 public:
  using ProxyOf::ProxyOf;

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;  // an outer object cannot span processes
    RemoteObject& remote = this->remoteObject();
    Writer request;
    std::uint32_t callId = 0;
    // begin writes the call header and assigns callId; riid then follows as the only argument,
    // which is exactly what createInstanceStub reads.
    if (HRESULT hr = remote.begin(kCreateInstance, request, callId); FAILED(hr)) return hr;
    request.guid(riid);
    std::vector<std::uint8_t> reply;
    Reader body;
    // Any failure returns here with *object still null.
    if (HRESULT hr = remote.finish(request, callId, reply, body); FAILED(hr)) return hr;
    // The reply carries a reference the caller then owns; readReference decodes it for riid on the
    // channel this call used.
    return Apartment::current()->readReference(body, riid, remote.channel(), object);
  }

  // The BOOL travels as a 32-bit LONG, which lockServerStub reads back with i32.
  HRESULT LockServer(BOOL lock) override { return this->invoke(kLockServer, LONG{lock}); }
};

// Returns false only for malformed input (a short read or trailing bytes); the factory's own
// failure still yields true, with its HRESULT in the reply.
bool createInstanceStub(void* itf, Reader& in, Writer& out, Channel& from) {
  const IID riid = in.guid();
  if (in.failed() || !in.atEnd()) return false;
  void* object = nullptr;
  // Aggregation cannot cross processes, so the local factory is always called with no outer
  // object.
  const HRESULT hr = static_cast<IClassFactory*>(itf)->CreateInstance(nullptr, riid, &object);
  // writeReference gets the HRESULT as well, so a failed creation still produces a reply; from is
  // the channel the new reference is handed to.
  Apartment::current()->writeReference(hr, static_cast<IUnknown*>(object), riid, from, out);
  return true;
}

bool lockServerStub(void* itf, Reader& in, Writer& out, Channel&) {
  const LONG lock = in.i32();
  if (in.failed() || !in.atEnd()) return false;
  // The HRESULT is the whole reply body.
  out.i32(static_cast<IClassFactory*>(itf)->LockServer(lock));
  return true;
}

}  // namespace

void registerClassFactoryInterface() {
  // A function-local static runs the registration once, even when several apartments start; the
  // language makes that initialisation thread-safe.
  static const bool registered = [] {
    InterfaceEntry entry;
    entry.info = InterfaceInfo{IClassFactory::name, IClassFactory::iid, "IUnknown", "", {}};
    // Proxies are made on demand around a RemoteObject; casting to IClassFactory first picks the
    // base that the returned IUnknown must come from.
    entry.makeProxy = [](std::shared_ptr<RemoteObject> remote) -> IUnknown* {
      return static_cast<IClassFactory*>(new ClassFactoryProxy(std::move(remote)));
    };
    entry.stubs = {{kCreateInstance, &createInstanceStub}, {kLockServer, &lockServerStub}};
    registerInterface(std::move(entry));
    return true;
  }();
  (void)registered;
}

}  // namespace automation
