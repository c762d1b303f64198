// Declaring an interface. One list per interface names each operation once, with its
// number (DISPID, or position after IUnknown), help string and parameters as (type, name)
// pairs; from it come the C++ interface, its proxy, its stubs and its type-library
// description:
//
//   #define ICOUNTER_METHODS(M)
//     M(1, Add, "Adds to the count", (LONG, amount))
//     M(2, Get, "Gets the count", (LONG*, count))
//   (each line but the last ending in a backslash)
//   AUTOMATION_INTERFACE(ICounter, IDispatch, "{...}", "ICounter Interface", ICOUNTER_METHODS)
//
// Value parameters are in, pointers to LONG or BSTR are out, interface pointers are in.
// Operations occupy their slots in list order after the base's slots.
#pragma once

#include <initializer_list>
#include <memory>

#include "platform/automation/dispatch.h"
#include "platform/automation/interface_info.h"
#include "platform/automation/param_types.h"
#include "platform/automation/unknown.h"
#if defined(_WIN32)
#include "platform/automation/windows/invoke_windows.h"
#else
#include "platform/automation/proxy.h"
#include "platform/automation/stub.h"
#endif

namespace automation {

template <class I>
struct MethodCollector {
  InterfaceEntry& entry;
  template <auto Method>
  void operator()(MethodTag<Method>, std::uint32_t number, const char* name, const char* help,
                  std::initializer_list<const char*> names) const {
    entry.info.methods.push_back(MethodInfo{number, name, help, paramsOf(Method, names)});
#if defined(_WIN32)
    entry.invokers.push_back(InvokeEntry{number, &Invoker<Method>::call});
#else
    entry.stubs.push_back(StubEntry{number, &Stub<Method>::call});
#endif
  }
};

// Files the interface's description with the runtime at start-up, with its proxy and
// stubs where the runtime marshals (on Windows the platform marshals, from the type
// library, and the entry carries the invokers of late-bound calls).
template <class I, class Proxy>
struct InterfaceRegistration {
  InterfaceRegistration() {
    InterfaceEntry entry;
    entry.info.name = I::name;
    entry.info.iid = I::iid;
    entry.info.base = kIsDual<I> ? "IDispatch" : "IUnknown";
    entry.info.help = I::help;
#if !defined(_WIN32)
    entry.makeProxy = [](std::shared_ptr<RemoteObject> remote) -> IUnknown* {
      return static_cast<I*>(new Proxy(std::move(remote)));
    };
#endif
    I::visitMethods(MethodCollector<I>{entry});
    registerInterface(std::move(entry));
  }
};

}  // namespace automation

#define AUTOMATION_CAT_(a, b) a##b
#define AUTOMATION_CAT(a, b) AUTOMATION_CAT_(a, b)
#define AUTOMATION_COUNT_(a1, a2, a3, a4, a5, a6, n, ...) n
#define AUTOMATION_COUNT(...) AUTOMATION_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 6, 5, 4, 3, 2, 1, 0)
#define AUTOMATION_EACH_0(F)
#define AUTOMATION_EACH_1(F, a) F(a)
#define AUTOMATION_EACH_2(F, a, ...) F(a), AUTOMATION_EACH_1(F, __VA_ARGS__)
#define AUTOMATION_EACH_3(F, a, ...) F(a), AUTOMATION_EACH_2(F, __VA_ARGS__)
#define AUTOMATION_EACH_4(F, a, ...) F(a), AUTOMATION_EACH_3(F, __VA_ARGS__)
#define AUTOMATION_EACH_5(F, a, ...) F(a), AUTOMATION_EACH_4(F, __VA_ARGS__)
#define AUTOMATION_EACH_6(F, a, ...) F(a), AUTOMATION_EACH_5(F, __VA_ARGS__)
#define AUTOMATION_EACH(F, ...) \
  AUTOMATION_CAT(AUTOMATION_EACH_, AUTOMATION_COUNT(__VA_ARGS__))(F __VA_OPT__(, ) __VA_ARGS__)

#define AUTOMATION_PARAM_DECL_(type, name) type name
#define AUTOMATION_PARAM_DECL(p) AUTOMATION_PARAM_DECL_ p
#define AUTOMATION_PARAM_ARG_(type, name) name
#define AUTOMATION_PARAM_ARG(p) AUTOMATION_PARAM_ARG_ p
#define AUTOMATION_PARAM_NAME_(type, name) #name
#define AUTOMATION_PARAM_NAME(p) AUTOMATION_PARAM_NAME_ p

#define AUTOMATION_DECLARE_METHOD(number, method, help, ...) \
  virtual HRESULT method(AUTOMATION_EACH(AUTOMATION_PARAM_DECL, __VA_ARGS__)) = 0;
#define AUTOMATION_VISIT_METHOD(number, method, help, ...)                                     \
  visitor(::automation::MethodTag<&Self::method>{}, number, #method, help,                     \
          std::initializer_list<const char*>{AUTOMATION_EACH(AUTOMATION_PARAM_NAME, __VA_ARGS__)});
#define AUTOMATION_PROXY_METHOD(number, method, help, ...)                             \
  HRESULT method(AUTOMATION_EACH(AUTOMATION_PARAM_DECL, __VA_ARGS__)) override {       \
    return this->invoke(number __VA_OPT__(, ) AUTOMATION_EACH(AUTOMATION_PARAM_ARG, __VA_ARGS__)); \
  }

#define AUTOMATION_INTERFACE_STRUCT(Name, Base, iidText, helpText, METHODS)                 \
  struct Name : Base {                                                                    \
    using Self = Name;                                                                    \
    static constexpr IID iid = ::automation::guid(iidText);                               \
    static constexpr const char* name = #Name;                                            \
    static constexpr const char* help = helpText;                                         \
    METHODS(AUTOMATION_DECLARE_METHOD)                                                    \
    template <class Visitor>                                                              \
    static void visitMethods(Visitor&& visitor) {                                         \
      METHODS(AUTOMATION_VISIT_METHOD)                                                    \
    }                                                                                     \
  };

#if defined(_WIN32)
#define AUTOMATION_INTERFACE(Name, Base, iidText, helpText, METHODS)         \
  AUTOMATION_INTERFACE_STRUCT(Name, Base, iidText, helpText, METHODS)       \
  inline const ::automation::InterfaceRegistration<Name, void> Name##Registration{};
#else
#define AUTOMATION_INTERFACE(Name, Base, iidText, helpText, METHODS)                     \
  AUTOMATION_INTERFACE_STRUCT(Name, Base, iidText, helpText, METHODS)                   \
  class Name##Proxy final : public ::automation::ProxyOf<Name> {                       \
   public:                                                                             \
    using ProxyOf::ProxyOf;                                                            \
    METHODS(AUTOMATION_PROXY_METHOD)                                                   \
  };                                                                                   \
  inline const ::automation::InterfaceRegistration<Name, Name##Proxy> Name##Registration{};
#endif
