// Reference counting and QueryInterface for objects implemented in this process:
//
//   class Counter final : public automation::Implements<ICounter> { ... };
//   auto counter = automation::make<Counter>(args...);   // ComPtr<Counter>, one reference
//
// The first interface listed is the object's IUnknown identity.
#pragma once

#include <atomic>
#include <tuple>
#include <type_traits>

#include "platform/automation/dispatch.h"
#include "platform/automation/unknown.h"

namespace automation {

template <class First, class... Rest>
class Implements : public DispatchImpl<First>, public DispatchImpl<Rest>... {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == iidOf<IUnknown>() || (kIsDual<First> && riid == iidOf<IDispatch>())) {
      *out = static_cast<First*>(this);
    } else if (!find<First, Rest...>(riid, out)) {
      return E_NOINTERFACE;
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

 protected:
  Implements() = default;
  virtual ~Implements() = default;

 private:
  template <class I, class... More>
  bool find(REFIID riid, void** out) {
    if (riid == iidOf<I>()) {
      *out = static_cast<I*>(this);
      return true;
    }
    if constexpr (sizeof...(More) > 0) return find<More...>(riid, out);
    return false;
  }

  std::atomic<ULONG> refs_{0};
};

// Creates an object and returns the first reference to it.
template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace automation
