// The server's registry entries: the generic CAD adapter class, served by the
// executable at modulePath, and the type library that executable carries.
#pragma once

#include <string>

#include "platform/automation/registry.h"

namespace genericcad {

HRESULT registerServer(automation::RegistryStore& store, const std::string& modulePath);
HRESULT unregisterServer(automation::RegistryStore& store, const std::string& modulePath);

}  // namespace genericcad
