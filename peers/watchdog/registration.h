// The watchdog's registry entries: its class, served by the executable at modulePath,
// and its ProgID.
#pragma once

#include <string>

#include "platform/automation/registry.h"

namespace watchdog {

HRESULT registerServer(automation::RegistryStore& store, const std::string& modulePath);
HRESULT unregisterServer(automation::RegistryStore& store, const std::string& modulePath);

}  // namespace watchdog
