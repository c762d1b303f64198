/*
 * Registers and removes the out-of-process server through the automation registrar: two registry
 * scripts, one for the application identity and one for the adapter class with its program
 * identifiers, run against one RegistryStore. The %MODULE% in the class script's LocalServer32
 * value is replaced by the registered form of the module path. The type library is handled after
 * both scripts.
 */
#include "karvo/karvo/registration.h"

#include "karvo/interfaces/karvo_type_library.h"
#include "platform/automation/registrar.h"
#include "platform/automation/typelib.h"

namespace karvo {

namespace {

// The application identity of the server.
constexpr const char* kAppIdScript = R"(
HKCR
{
  NoRemove AppID
  {
    '{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}' = s 'Karvo'
    'Karvo.EXE'
    {
      val AppID = s '{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}'
    }
  }
}
)";

// The adapter class and its program identifiers.
constexpr const char* kClassScript = R"(
HKCR
{
  SpecificCADAdapter.ProEngineer.1 = s 'PROEAdapter Class'
  {
    CLSID = s '{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}'
  }
  SpecificCADAdapter.ProEngineer = s 'PROEAdapter Class'
  {
    CLSID = s '{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}'
    CurVer = s 'SpecificCADAdapter.ProEngineer.1'
  }
  NoRemove CLSID
  {
    ForceRemove {21AC1658-2F7A-4490-AF1F-4336F0ED2EC3} = s 'PROEAdapter Class'
    {
      ProgID = s 'SpecificCADAdapter.ProEngineer.1'
      VersionIndependentProgID = s 'SpecificCADAdapter.ProEngineer'
      ForceRemove 'Programmable'
      LocalServer32 = s '%MODULE%'
      val AppID = s '{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}'
      'TypeLib' = s '{ABC2F049-8B6B-459A-8DC8-E12482F971AA}'
    }
  }
}
)";

}  // namespace

HRESULT registerServer(const std::string& modulePath) {
  automation::RegistryStore store;
  const automation::Replacements replacements{{"MODULE", automation::registeredModulePath(modulePath)}};
  automation::registerScript(store, kAppIdScript, replacements);
  // The class script runs whatever the identity script returned. The type library is registered
  // only when the class script succeeded, so a failed class script's error is what the caller
  // gets.
  HRESULT hr = automation::registerScript(store, kClassScript, replacements);
  if (SUCCEEDED(hr)) hr = automation::RegisterTypeLib(store, karvoTypeLibrary(), modulePath);
  return hr;
}

HRESULT unregisterServer(const std::string& modulePath) {
  automation::RegistryStore store;
  const automation::Replacements replacements{{"MODULE", automation::registeredModulePath(modulePath)}};
  automation::unregisterScript(store, kAppIdScript, replacements);
  HRESULT hr = automation::unregisterScript(store, kClassScript, replacements);
  // The library is unregistered even when the class script failed. The script's failure takes
  // precedence, so when both fail the caller sees the script's error.
  const HRESULT library = automation::UnRegisterTypeLib(store, karvoTypeLibrary());
  return FAILED(hr) ? hr : library;
}

}  // namespace karvo
