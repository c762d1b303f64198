// What the type library says of each parameter type an interface may declare: LONG and
// BSTR in, pointers to them out, interface pointers in. Any other type stops the build
// where an interface declares it.
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/interface_info.h"
#include "platform/automation/unknown.h"

namespace automation {

template <class T>
inline constexpr bool kNotAParameterType = false;

template <class T>
struct ParamType {
  static_assert(kNotAParameterType<T>, "this parameter type cannot cross between processes");
};

template <>
struct ParamType<LONG> {
  static constexpr Direction direction = Direction::In;
  static std::string typeName() { return "long"; }
};
template <>
struct ParamType<LONG*> {
  static constexpr Direction direction = Direction::Out;
  static std::string typeName() { return "long"; }
};
template <>
struct ParamType<BSTR> {
  static constexpr Direction direction = Direction::In;
  static std::string typeName() { return "BSTR"; }
};
template <>
struct ParamType<BSTR*> {
  static constexpr Direction direction = Direction::Out;
  static std::string typeName() { return "BSTR"; }
};
template <class I>
  requires std::is_base_of_v<IUnknown, I>
struct ParamType<I*> {
  static constexpr Direction direction = Direction::In;
  static std::string typeName() { return I::name; }
};

template <auto Method>
struct MethodTag {};

// The parameters of a method as the type library describes them, named in order.
template <class C, class... A>
std::vector<ParamInfo> paramsOf(HRESULT (C::*)(A...), std::initializer_list<const char*> names) {
  std::vector<ParamInfo> params;
  auto name = names.begin();
  ((params.push_back(ParamInfo{*name++, ParamType<A>::typeName(), ParamType<A>::direction})), ...);
  return params;
}

}  // namespace automation
