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
};

// Writes TypeLib\{libid}\major.minor (help string, path of the module, flags, help
// directory) and Interface\{iid} for each interface (name, proxy-stub class, library).
HRESULT RegisterTypeLib(RegistryStore& store, const TypeLibrary& library, const std::string& modulePath);
// Removes what RegisterTypeLib wrote; the TypeLib and Interface parents stay, and the
// library's own key goes once no other version is left in it.
HRESULT UnRegisterTypeLib(RegistryStore& store, const TypeLibrary& library);

// The library as interface-definition text, for people to read and for checks.
std::string describeTypeLibrary(const TypeLibrary& library);

}  // namespace automation
