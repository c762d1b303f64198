// Proxies: local stand-ins for objects of other processes. A proxy holds one reference
// on its remote object, answers QueryInterface for its own interface locally and asks
// the remote object for any other, and turns each call into a request and its reply.
#pragma once

#include <atomic>
#include <memory>

#include "platform/automation/apartment.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/marshal.h"

namespace automation {

// One reference on an object of another apartment, released when this is destroyed.
class RemoteObject {
 public:
  // Adopts a reference that the remote apartment has already counted for channel.
  RemoteObject(std::shared_ptr<Channel> channel, ObjectRef ref);
  ~RemoteObject();
  RemoteObject(const RemoteObject&) = delete;
  RemoteObject& operator=(const RemoteObject&) = delete;

  const ObjectRef& ref() const { return ref_; }
  const std::shared_ptr<Channel>& channel() const { return channel_; }

  // Starts a request for method on this object; returns the call id.
  HRESULT begin(std::uint32_t method, Writer& request, std::uint32_t& callId);
  // Sends it and waits; on success reply holds the reply body and body is positioned at
  // the method's HRESULT.
  HRESULT finish(Writer& request, std::uint32_t callId, std::vector<std::uint8_t>& reply, Reader& body);
  // Asks the remote object for another interface.
  HRESULT queryInterface(REFIID riid, void** out);

 private:
  std::shared_ptr<Channel> channel_;
  ObjectRef ref_;
  Apartment* apartment_;
};

// Lets the runtime find the reference behind a proxy, to pass it on unchanged.
struct IProxyIdentity : IUnknown {
  static constexpr IID iid = guid("6F0C2B8E-3A51-4D0B-9C3E-7B1D2A9E5F10");
  static constexpr const char* name = "IProxyIdentity";
  virtual const RemoteObject& remote() const = 0;
};

// Files IUnknown itself with the runtime, so that an object can be asked for, passed and
// returned as a plain IUnknown across processes; its proxy asks the remote object for
// every other interface.
void registerUnknownInterface();

template <class I>
class ProxyOf : public DispatchImpl<I>, public IProxyIdentity {
 public:
  explicit ProxyOf(std::shared_ptr<RemoteObject> remote) : remote_(std::move(remote)) {}

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IUnknown::iid || riid == I::iid || (kIsDual<I> && riid == IDispatch::iid)) {
      *out = static_cast<I*>(this);
    } else if (riid == IProxyIdentity::iid) {
      *out = static_cast<IProxyIdentity*>(this);
    } else {
      return remote_->queryInterface(riid, out);
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  const RemoteObject& remote() const override { return *remote_; }

 protected:
  virtual ~ProxyOf() = default;

  RemoteObject& remoteObject() { return *remote_; }

  // Carries one call: in values go out, out values come back into the caller's slots.
  template <class... A>
  HRESULT invoke(std::uint32_t method, A... args) {
    if (!(Marshal<A>::checkOut(args) && ...)) return E_POINTER;
    (Marshal<A>::resetOut(args), ...);
    CallHolds holds;
    Writer request;
    std::uint32_t callId = 0;
    HRESULT hr = remote_->begin(method, request, callId);
    ((hr = SUCCEEDED(hr) ? Marshal<A>::writeIn(request, args, holds) : hr), ...);
    std::vector<std::uint8_t> reply;
    Reader body;
    if (SUCCEEDED(hr)) hr = remote_->finish(request, callId, reply, body);
    if (SUCCEEDED(hr)) {
      hr = body.i32();
      // A call refused before it ran answers with its failure alone.
      if (FAILED(hr) && !body.failed() && body.atEnd()) return hr;
      (Marshal<A>::readOut(body, args), ...);
      if (!body.failed() && body.atEnd()) return hr;
      (Marshal<A>::discardOut(args), ...);
      hr = RPC_E_INVALID_DATA;
    }
    return hr;
  }

 private:
  std::shared_ptr<RemoteObject> remote_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace automation
