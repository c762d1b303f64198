/*
 * Adds and removes the watchdog's registry entries from one script. The script is filled in with
 * the class id text, the ProgID and the module path, so registering and unregistering cover the
 * same keys.
 */
#include "peers/watchdog/registration.h"

#include "peers/watchdog/watchdog_class.h"
#include "platform/automation/registrar.h"

namespace watchdog {
namespace {

// NoRemove keeps the shared CLSID key on unregistration. ForceRemove replaces the class key and
// the ProgID key whole when registering and deletes them when unregistering.
constexpr const char* kClassScript = R"(
HKCR
{
  NoRemove CLSID
  {
    ForceRemove %CLSID% = s 'SarnelProcessWatchdog Class'
    {
      ProgID = s '%PROGID%'
      LocalServer32 = s '%MODULE%'
    }
  }
  ForceRemove %PROGID% = s 'SarnelProcessWatchdog Class'
  {
    CLSID = s '%CLSID%'
  }
}
)";

automation::Replacements replacementsFor(const std::string& modulePath) {
  return {{"CLSID", kWatchdogClsidText}, {"PROGID", kWatchdogProgId}, {"MODULE", modulePath}};
}

}  // namespace

HRESULT registerServer(automation::RegistryStore& store, const std::string& modulePath) {
  return automation::registerScript(store, kClassScript, replacementsFor(modulePath));
}

HRESULT unregisterServer(automation::RegistryStore& store, const std::string& modulePath) {
  return automation::unregisterScript(store, kClassScript, replacementsFor(modulePath));
}

}  // namespace watchdog
