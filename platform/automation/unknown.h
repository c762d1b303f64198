// The base interfaces every automation object offers: IUnknown (reference counting and
// interface discovery), IDispatch (the four slots that dual interfaces keep before their
// own operations) and IClassFactory (creation of objects by a class object).
#pragma once

#include <atomic>
#include <type_traits>
#include <utility>

#include "platform/automation/bstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

#if defined(_WIN32)
#include "platform/automation/windows/com_headers.h"  // IUnknown, IDispatch, IClassFactory
#else
using DISPID = LONG;
using LCID = std::uint32_t;
using WORD = std::uint16_t;

struct IUnknown {
  static constexpr IID iid = automation::guid("00000000-0000-0000-C000-000000000046");
  static constexpr const char* name = "IUnknown";
  // Stores an AddRef'd pointer to the asked-for interface, or null with E_NOINTERFACE.
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  // Destroys the object when the count reaches 0.
  virtual ULONG Release() = 0;
};

// Kept for slot order only: the system binds by slot, never through Invoke.
struct IDispatch : IUnknown {
  static constexpr IID iid = automation::guid("00020400-0000-0000-C000-000000000046");
  static constexpr const char* name = "IDispatch";
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, void** typeInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, OLECHAR** names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, void* params,
                         void* result, void* exception, UINT* argumentError) = 0;
};

struct IClassFactory : IUnknown {
  static constexpr IID iid = automation::guid("00000001-0000-0000-C000-000000000046");
  static constexpr const char* name = "IClassFactory";
  // Creates a new object; an outer object cannot cross processes (CLASS_E_NOAGGREGATION).
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
#endif

namespace automation {

// The identity of an interface type: its declaration's iid, or the platform's for the
// base interfaces.
template <class I>
constexpr IID iidOf() {
  return I::iid;
}
#if defined(_WIN32)
template <>
inline IID iidOf<IUnknown>() {
  return IID_IUnknown;
}
template <>
inline IID iidOf<IDispatch>() {
  return IID_IDispatch;
}
template <>
inline IID iidOf<IClassFactory>() {
  return IID_IClassFactory;
}
#endif

// Whether an interface is dual (its operations follow IDispatch's slots).
template <class I>
inline constexpr bool kIsDual = std::is_base_of_v<IDispatch, I>;

// Owning interface pointer: AddRef on copy, Release on destruction.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes an additional reference.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adopts a reference the caller already owns.
  static ComPtr adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases the current pointer and returns the slot for a function that fills it.
  T** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  T* detach() { return std::exchange(p_, nullptr); }

  template <class I>
  ComPtr<I> as() const {
    ComPtr<I> r;
    if (p_) p_->QueryInterface(iidOf<I>(), r.putVoid());
    return r;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace automation
