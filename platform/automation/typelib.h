// Type libraries: the description of a server's interfaces and classes, built from the
// interface declarations, and its registration in the registry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/interface_info.h"
#include "platform/automation/registry.h"

namespace automation {

struct CoclassInfo {
  std::string name;
  CLSID clsid;
  std::string help;
  std::vector<IID> interfaces;  // the first is the default interface
};

struct TypeLibrary {
  std::string name;
  GUID libid;
  std::uint16_t major = 1;
  std::uint16_t minor = 0;
  std::string help;
  std::vector<IID> interfaces;  // each must be registered with the runtime
  std::vector<CoclassInfo> coclasses;
  // Type libraries whose interfaces this one's operations take as parameters, by the
  // base name of their definition and library files ("karvo": karvo.idl, karvo.tlb).
  std::vector<std::string> imports;
  // "major.minor", as the registry and the definition text show it.
  std::string version() const { return std::to_string(major) + "." + std::to_string(minor); }
};

// Writes TypeLib\{libid}\major.minor (help string, path of the module, flags, help
// directory) and Interface\{iid} for each interface (name, proxy-stub class, library).
// On Windows the platform does it, from the TYPELIB resource of the module at modulePath.
HRESULT RegisterTypeLib(RegistryStore& store, const TypeLibrary& library, const std::string& modulePath);
// Removes what RegisterTypeLib wrote; the TypeLib and Interface parents stay, and the
// library's own key goes once no other version is left in it.
HRESULT UnRegisterTypeLib(RegistryStore& store, const TypeLibrary& library);

// The library as interface-definition text (IDL) that the platform's IDL compiler turns
// into the type library itself: each interface with its IID, base, dispatch ids, slot
// order, parameters and help strings, then the library with its classes.
std::string describeTypeLibrary(const TypeLibrary& library);

}  // namespace automation
