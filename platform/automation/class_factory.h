// Class objects: IClassFactory crosses between processes like any interface (its
// CreateInstance hands back a reference the caller owns), and ClassFactory makes a
// class object from a creator function.
#pragma once

#include <functional>

#include "platform/automation/object.h"
#include "platform/automation/unknown.h"

namespace automation {

// A class object whose every CreateInstance calls create (multiple use). onLock is told
// of LockServer calls (true: lock, false: unlock).
class ClassFactory final : public Implements<IClassFactory> {
 public:
  using Creator = std::function<HRESULT(IUnknown* outer, REFIID riid, void** object)>;
  explicit ClassFactory(Creator create, std::function<void(bool)> onLock = {})
      : create_(std::move(create)), onLock_(std::move(onLock)) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  Creator create_;
  std::function<void(bool)> onLock_;
};

// Creates a T for every request, asking it for riid (T has no aggregation).
template <class T>
HRESULT createObject(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<T> created = make<T>();
  return created->QueryInterface(riid, object);
}

#if !defined(_WIN32)
// Files IClassFactory's proxy and stubs with the runtime; done when an apartment starts.
void registerClassFactoryInterface();
#endif

}  // namespace automation
