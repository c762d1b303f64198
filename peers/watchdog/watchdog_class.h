// The class this server publishes. It is not one of the system's own classes: the system
// only calls the watchdog through ISarnelProcessWatchdog, so its identity lives here.
#pragma once

#include "karvo/interfaces/class_ids.h"
#include "platform/automation/guid.h"

namespace watchdog {

inline constexpr const char* kWatchdogClsidText = "{62F0129D-BB83-47DC-9264-4F7BE6A0E716}";
inline constexpr CLSID CLSID_SarnelProcessWatchdog = karvo::CLSID_SarnelProcessWatchdog;
static_assert(automation::sameGuid(automation::guid(kWatchdogClsidText), CLSID_SarnelProcessWatchdog), "one class, one identifier");
inline constexpr const char* kWatchdogProgId = "SarnelProcessWatchdog.Watchdog";

}  // namespace watchdog
