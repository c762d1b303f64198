// Invokers: the callee side of a late-bound call on the platform's COM. For each method,
// the argument types of its declaration decide how each variant is read and how out
// values are stored back.
#pragma once

#include <tuple>
#include <utility>

#include "platform/automation/bstr.h"
#include "platform/automation/interface_info.h"
#include "platform/automation/param_types.h"
#include "platform/automation/unknown.h"

namespace automation {

namespace detail {
// The variant an argument stands for: a variable passed by reference arrives as a
// reference to a variant.
inline VARIANT& referenced(VARIANT& v) { return V_VT(&v) == (VT_BYREF | VT_VARIANT) ? *V_VARIANTREF(&v) : v; }

// The value of v converted to type; false when it has no such value.
inline bool converted(VARIANT& v, VARTYPE type, VARIANT& out) {
  VariantInit(&out);
  return SUCCEEDED(VariantChangeType(&out, &referenced(v), 0, type));
}

// Where an out value goes: a reference of the declared type or a reference to a variant.
inline bool isOutSlot(const VARIANT& v, VARTYPE type) {
  return V_VT(&v) == (VT_BYREF | type) || V_VT(&v) == (VT_BYREF | VT_VARIANT);
}
}  // namespace detail

template <class T>
struct VariantArg;

template <>
struct VariantArg<LONG> {
  LONG value = 0;
  bool read(VARIANT& v) {
    VARIANT c;
    if (!detail::converted(v, VT_I4, c)) return false;
    value = V_I4(&c);
    return true;
  }
  LONG arg() { return value; }
  void writeBack(VARIANT&) {}
};

template <>
struct VariantArg<BSTR> {
  Bstr value;
  bool read(VARIANT& v) {
    VARIANT c;
    if (!detail::converted(v, VT_BSTR, c)) return false;
    value = Bstr::attach(V_BSTR(&c));  // the converted copy is ours
    return true;
  }
  BSTR arg() { return value.get(); }
  void writeBack(VARIANT&) {}
};

template <class I>
  requires std::is_base_of_v<IUnknown, I>
struct VariantArg<I*> {
  ComPtr<I> value;
  bool read(VARIANT& v) {
    VARIANT& r = detail::referenced(v);
    IUnknown* object = nullptr;
    switch (V_VT(&r)) {
      case VT_EMPTY:
      case VT_NULL: return true;
      case VT_UNKNOWN: object = V_UNKNOWN(&r); break;
      case VT_DISPATCH: object = V_DISPATCH(&r); break;
      case VT_BYREF | VT_UNKNOWN: object = *V_UNKNOWNREF(&r); break;
      case VT_BYREF | VT_DISPATCH: object = *V_DISPATCHREF(&r); break;
      default: return false;
    }
    return !object || SUCCEEDED(object->QueryInterface(iidOf<I>(), value.putVoid()));
  }
  I* arg() { return value.get(); }
  void writeBack(VARIANT&) {}
};

template <>
struct VariantArg<LONG*> {
  LONG value = 0;
  bool read(VARIANT& v) { return detail::isOutSlot(v, VT_I4); }
  LONG* arg() { return &value; }
  void writeBack(VARIANT& v) {
    if (V_VT(&v) == (VT_BYREF | VT_I4)) {
      *V_I4REF(&v) = value;
      return;
    }
    VARIANT& target = *V_VARIANTREF(&v);
    VariantClear(&target);
    V_VT(&target) = VT_I4;
    V_I4(&target) = value;
  }
};

template <>
struct VariantArg<BSTR*> {
  Bstr value;
  bool read(VARIANT& v) { return detail::isOutSlot(v, VT_BSTR); }
  BSTR* arg() { return value.out(); }
  void writeBack(VARIANT& v) {
    if (V_VT(&v) == (VT_BYREF | VT_BSTR)) {
      SysFreeString(*V_BSTRREF(&v));
      *V_BSTRREF(&v) = value.release();
      return;
    }
    VARIANT& target = *V_VARIANTREF(&v);
    VariantClear(&target);
    V_VT(&target) = VT_BSTR;
    V_BSTR(&target) = value.release();
  }
};

template <auto Method>
struct Invoker;

template <class C, class... A, HRESULT (C::*Method)(A...)>
struct Invoker<Method> {
  static HRESULT call(void* itf, DISPPARAMS* params, EXCEPINFO* exception, UINT* argumentError) {
    return callWith(itf, params, exception, argumentError, std::index_sequence_for<A...>{});
  }

 private:
  template <std::size_t... K>
  static HRESULT callWith(void* itf, DISPPARAMS* params, EXCEPINFO* exception, UINT* argumentError,
                          std::index_sequence<K...>) {
    constexpr UINT n = sizeof...(A);
    if (!params) return E_POINTER;
    if (params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs != n) return DISP_E_BADPARAMCOUNT;
    // The variants come last argument first.
    [[maybe_unused]] auto variant = [&](std::size_t k) -> VARIANT& { return params->rgvarg[n - 1 - k]; };
    [[maybe_unused]] auto read = [&](auto& arg, std::size_t k) {
      if (arg.read(variant(k))) return true;
      if (argumentError) *argumentError = static_cast<UINT>(n - 1 - k);
      return false;
    };
    std::tuple<VariantArg<A>...> args;
    if (!(read(std::get<K>(args), K) && ...)) return DISP_E_TYPEMISMATCH;
    const HRESULT hr = (static_cast<C*>(itf)->*Method)(std::get<K>(args).arg()...);
    (std::get<K>(args).writeBack(variant(K)), ...);
    if (SUCCEEDED(hr)) return S_OK;
    if (exception) {
      *exception = EXCEPINFO{};
      exception->scode = hr;
    }
    return DISP_E_EXCEPTION;
  }
};

}  // namespace automation
