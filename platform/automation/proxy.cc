#include "platform/automation/proxy.h"

namespace automation {

namespace {

// IUnknown as an interface of its own, so that a proxy can stand for an object known
// only by it; every other interface is asked of the remote object.
struct UnknownOnly : IUnknown {
  static constexpr IID iid = IUnknown::iid;
  [[maybe_unused]] static constexpr const char* name = IUnknown::name;
};

class UnknownProxy final : public ProxyOf<UnknownOnly> {
 public:
  using ProxyOf::ProxyOf;
};

}  // namespace

void registerUnknownInterface() {
  static const bool registered = [] {
    InterfaceEntry entry;
    entry.info = InterfaceInfo{IUnknown::name, IUnknown::iid, "", "", {}};
    entry.makeProxy = [](std::shared_ptr<RemoteObject> remote) -> IUnknown* {
      return static_cast<UnknownOnly*>(new UnknownProxy(std::move(remote)));
    };
    registerInterface(std::move(entry));
    return true;
  }();
  (void)registered;
}

RemoteObject::RemoteObject(std::shared_ptr<Channel> channel, ObjectRef ref)
    : channel_(std::move(channel)), ref_(std::move(ref)), apartment_(Apartment::current()) {}

RemoteObject::~RemoteObject() {
  // A reference cannot be handed back once the apartment or the connection is gone;
  // the other side drops it with the connection then.
  if (apartment_ && Apartment::current() == apartment_) apartment_->sendRelease(channel_, ref_.oid, 1);
}

HRESULT RemoteObject::begin(std::uint32_t method, Writer& request, std::uint32_t& callId) {
  if (Apartment::current() != apartment_ || !apartment_) return RPC_E_WRONG_THREAD;
  callId = apartment_->beginRequest(request, ref_.oid, ref_.iid, method);
  return S_OK;
}

HRESULT RemoteObject::finish(Writer& request, std::uint32_t callId, std::vector<std::uint8_t>& reply, Reader& body) {
  const HRESULT hr = apartment_->call(channel_, request, callId, reply);
  if (FAILED(hr)) return hr;
  body = Reader(reply.data(), reply.size());
  return S_OK;
}

HRESULT RemoteObject::queryInterface(REFIID riid, void** out) {
  Writer request;
  std::uint32_t callId = 0;
  if (HRESULT hr = begin(kMethodQueryInterface, request, callId); FAILED(hr)) return hr;
  request.guid(riid);
  std::vector<std::uint8_t> reply;
  Reader body;
  if (HRESULT hr = finish(request, callId, reply, body); FAILED(hr)) return hr;
  return apartment_->readReference(body, riid, channel_, out);
}

}  // namespace automation
