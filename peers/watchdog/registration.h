// The watchdog's registry entries: its class, served by the executable at modulePath,
// and its ProgID.
#pragma once

#include <string>

#include "platform/automation/registry.h"

namespace watchdog {

HRESULT registerServer(automation::RegistryStore& store, const std::string& modulePath);
HRESULT unregisterServer(automation::RegistryStore& store, const std::string& modulePath);

// The path of this process's executable; empty when it cannot be read.
std::string ownExecutablePath();

}  // namespace watchdog
