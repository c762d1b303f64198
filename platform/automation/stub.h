// Stubs: the callee side of a call. For each method, the argument types of its
// declaration decide how the request is decoded and the reply encoded.
#pragma once

#include <tuple>
#include <vector>

#include "platform/automation/interface_info.h"
#include "platform/automation/marshal.h"
#include "platform/automation/param_types.h"

namespace automation {

template <auto Method>
struct Stub;

template <class C, class... A, HRESULT (C::*Method)(A...)>
struct Stub<Method> {
  static bool call(void* itf, Reader& in, Writer& out, Channel&) {
    std::tuple<typename Marshal<A>::Holder...> holders;
    HRESULT hr = S_OK;
    std::apply([&](auto&... h) { ((hr = SUCCEEDED(hr) ? h.read(in) : hr), ...); }, holders);
    if (in.failed() || (SUCCEEDED(hr) && !in.atEnd())) return false;
    if (SUCCEEDED(hr)) hr = std::apply([&](auto&... h) { return (static_cast<C*>(itf)->*Method)(h.arg()...); }, holders);
    out.i32(hr);
    std::apply([&](auto&... h) { (h.writeOut(out), ...); }, holders);
    return true;
  }
};

}  // namespace automation
