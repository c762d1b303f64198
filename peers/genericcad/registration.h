// The server's registry entries: the generic CAD adapter class, served by the
// executable at modulePath.
#pragma once

#include <string>

#include "platform/automation/registry.h"

namespace genericcad {

HRESULT registerServer(automation::RegistryStore& store, const std::string& modulePath);
HRESULT unregisterServer(automation::RegistryStore& store, const std::string& modulePath);

// The path of this process's executable; empty when it cannot be read.
std::string ownExecutablePath();

}  // namespace genericcad
