// IWatchdogClient: how a client hands an adapter the watchdog that watches it. Derived
// from IUnknown directly (not dual); its operations follow IUnknown's three slots.
#pragma once

#include "karvo/interfaces/process_watchdog.h"
#include "platform/automation/interface.h"

#define KARVO_IWATCHDOGCLIENT_METHODS(M)                                                           \
  M(1, SetWatchdog, "Sets the watchdog that will watch this object", (ISarnelProcessWatchdog*, watchdog)) \
  M(2, Test, "method Test")

AUTOMATION_INTERFACE(IWatchdogClient, IUnknown, "09AD6F93-8A78-4695-97FD-C47F751FD7BA",
                     "IWatchdogClient Interface", KARVO_IWATCHDOGCLIENT_METHODS)
