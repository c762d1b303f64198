// How each parameter type crosses between apartments. Only the automation types of the
// interfaces may cross: LONG and BSTR in and out, interface pointers in. Any other type
// stops the build where an interface declares it.
#pragma once

#include <string>
#include <type_traits>

#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/interface_info.h"
#include "platform/automation/param_types.h"
#include "platform/automation/unknown.h"
#include "platform/automation/wire.h"

namespace automation {

template <class T>
struct Marshal {
  static_assert(kNotAParameterType<T>, "this parameter type cannot cross between processes");
};

// Caller side: checkOut (an out slot must not be null), resetOut (empties an out slot
// before the call), writeIn, readOut (fills an out slot from the reply), discardOut (frees
// what readOut put there when the reply turns out malformed).
// Callee side: Holder, which reads the value from the request, passes it to the method,
// writes an out value to the reply and frees what it holds.
template <>
struct Marshal<LONG> {
  static bool checkOut(LONG) { return true; }
  static HRESULT writeIn(Writer& w, LONG v, CallHolds&) {
    w.i32(v);
    return S_OK;
  }
  static void readOut(Reader&, LONG) {}
  static void resetOut(LONG) {}
  static void discardOut(LONG) {}
  struct Holder {
    LONG value = 0;
    HRESULT read(Reader& r) {
      value = r.i32();
      return S_OK;
    }
    LONG arg() { return value; }
    void writeOut(Writer&) const {}
  };
};

template <>
struct Marshal<LONG*> {
  static bool checkOut(LONG* p) { return p != nullptr; }
  static HRESULT writeIn(Writer&, LONG*, CallHolds&) { return S_OK; }
  static void readOut(Reader& r, LONG* p) { *p = r.i32(); }
  static void resetOut(LONG* p) { *p = 0; }
  static void discardOut(LONG* p) { *p = 0; }
  struct Holder {
    LONG value = 0;
    HRESULT read(Reader&) { return S_OK; }
    LONG* arg() { return &value; }
    void writeOut(Writer& w) const { w.i32(value); }
  };
};

template <>
struct Marshal<BSTR> {
  static bool checkOut(BSTR) { return true; }
  static HRESULT writeIn(Writer& w, BSTR v, CallHolds&) {
    w.text(v, SysStringLen(v), v == nullptr);
    return S_OK;
  }
  static void readOut(Reader&, BSTR) {}
  static void resetOut(BSTR) {}
  static void discardOut(BSTR) {}
  struct Holder {
    Bstr value;
    HRESULT read(Reader& r) {
      std::u16string text;
      if (r.text(text)) value = Bstr(text);
      return S_OK;
    }
    BSTR arg() { return value.get(); }
    void writeOut(Writer&) const {}
  };
};

template <>
struct Marshal<BSTR*> {
  static bool checkOut(BSTR* p) { return p != nullptr; }
  static HRESULT writeIn(Writer&, BSTR*, CallHolds&) { return S_OK; }
  static void readOut(Reader& r, BSTR* p) {
    std::u16string text;
    *p = r.text(text) ? SysAllocStringLen(text.data(), static_cast<UINT>(text.size())) : nullptr;
  }
  static void resetOut(BSTR* p) { *p = nullptr; }
  static void discardOut(BSTR* p) {
    SysFreeString(*p);
    *p = nullptr;
  }
  struct Holder {
    Bstr value;
    HRESULT read(Reader&) { return S_OK; }
    BSTR* arg() { return value.out(); }
    void writeOut(Writer& w) const { w.text(value.get(), SysStringLen(value.get()), value.isNull()); }
  };
};

// An interface pointer passed in: it crosses as a reference to the object and arrives as
// a proxy (or as the object itself when it comes back to its own process).
template <class I>
  requires std::is_base_of_v<IUnknown, I>
struct Marshal<I*> {
  static bool checkOut(I*) { return true; }
  static HRESULT writeIn(Writer& w, I* itf, CallHolds& holds) {
    if (!itf) {
      w.objectRef(nullptr);
      return S_OK;
    }
    ObjectRef ref;
    const HRESULT hr = Apartment::current()->marshalIn(itf, I::iid, ref, holds);
    if (SUCCEEDED(hr)) w.objectRef(&ref);
    return hr;
  }
  static void readOut(Reader&, I*) {}
  static void resetOut(I*) {}
  static void discardOut(I*) {}
  struct Holder {
    ComPtr<I> value;
    HRESULT read(Reader& r) {
      ObjectRef ref;
      if (!r.objectRef(ref)) return S_OK;  // null stays null
      if (!(ref.iid == I::iid)) {
        r.fail();
        return E_NOINTERFACE;
      }
      return Apartment::current()->unmarshal(ref, false, nullptr, value.putVoid());
    }
    I* arg() { return value.get(); }
    void writeOut(Writer&) const {}
  };
};

}  // namespace automation
