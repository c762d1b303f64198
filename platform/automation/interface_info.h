// What the runtime knows of an interface: its description for the type library, the
// proxy that stands for a remote object offering it, and the stubs that carry calls into
// a local one (on Windows, where the platform marshals, the invokers that carry late-bound
// IDispatch calls into a local one). Every interface's entry is built from its one
// declaration (interface.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

struct IUnknown;

namespace automation {

class Reader;
class Writer;
class RemoteObject;
class Channel;

enum class Direction { In, Out };

struct ParamInfo {
  std::string name;
  std::string type;  // "long", "BSTR" or the name of an interface, as the type library shows it
  Direction direction = Direction::In;
};

struct MethodInfo {
  std::uint32_t number = 0;  // DISPID of a dual interface; position after the base otherwise
  std::string name;
  std::string help;
  std::vector<ParamInfo> params;
};

struct InterfaceInfo {
  std::string name;
  IID iid;
  std::string base;  // "IDispatch" (dual) or "IUnknown"
  std::string help;
  std::vector<MethodInfo> methods;  // in slot order
  bool dual() const { return base == "IDispatch"; }
};

#if defined(_WIN32)
// Calls one method of a local object for IDispatch::Invoke: takes the arguments from the
// variants (by value, or by reference for out values), calls, and stores the out values.
// A failure of the method itself comes back as DISP_E_EXCEPTION with its code in
// exception; bad arguments as DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH (argumentError
// says which).
using InvokeFunction = HRESULT (*)(void* itf, DISPPARAMS* params, EXCEPINFO* exception, UINT* argumentError);

struct InvokeEntry {
  std::uint32_t number;
  InvokeFunction call;
};

struct InterfaceEntry {
  InterfaceInfo info;
  std::vector<InvokeEntry> invokers;
  InvokeFunction findInvoker(std::uint32_t number) const;
};
#else
// Decodes the arguments of one call from in, calls the method on the interface pointer
// and writes the HRESULT and the out values to out. Returns false when the arguments
// were malformed (nothing was called then).
using StubFunction = bool (*)(void* itf, Reader& in, Writer& out, Channel& from);

// Builds a proxy (one reference, for the interface) standing for a remote object.
using ProxyFactory = IUnknown* (*)(std::shared_ptr<RemoteObject> remote);

struct StubEntry {
  std::uint32_t number;
  StubFunction call;
};

struct InterfaceEntry {
  InterfaceInfo info;
  ProxyFactory makeProxy = nullptr;
  std::vector<StubEntry> stubs;
  StubFunction findStub(std::uint32_t number) const;
};
#endif

// Registers an interface; called once per interface by its declaration.
void registerInterface(InterfaceEntry entry);
// The entry of an interface, or null when no declaration registered it.
const InterfaceEntry* findInterface(const IID& iid);

}  // namespace automation
