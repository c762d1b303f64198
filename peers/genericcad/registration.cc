/*
 * Writes and removes the registry entries of the generic CAD adapter class. A registrar script,
 * filled with the class identifier and the executable path, makes the class key and its
 * LocalServer32 entry, and the type library is registered beside it.
 */
#include "peers/genericcad/registration.h"

#include "karvo/interfaces/generic_cad_adapter.h"
#include "karvo/interfaces/generic_cad_type_library.h"
#include "platform/automation/registrar.h"

namespace genericcad {
namespace {

// ForceRemove deletes the class key with everything under it, while NoRemove keeps the shared
// CLSID key.
constexpr const char* kClassScript = R"(
HKCR
{
  NoRemove CLSID
  {
    ForceRemove %CLSID% = s 'GenericCADAdapter Class'
    {
      LocalServer32 = s '%MODULE%'
    }
  }
}
)";

automation::Replacements replacementsFor(const std::string& modulePath) {
  return {{"CLSID", automation::toString(karvo::CLSID_GenericCADAdapter)}, {"MODULE", modulePath}};
}

}  // namespace

HRESULT registerServer(automation::RegistryStore& store, const std::string& modulePath) {
  const HRESULT hr = automation::registerScript(store, kClassScript, replacementsFor(modulePath));
  // The type library is registered only when the class key was written.
  return FAILED(hr) ? hr : automation::RegisterTypeLib(store, karvo::genericCadTypeLibrary(), modulePath);
}

HRESULT unregisterServer(automation::RegistryStore& store, const std::string& modulePath) {
  const HRESULT hr = automation::unregisterScript(store, kClassScript, replacementsFor(modulePath));
  // Both removals run even if the first fails; the class key's failure is reported first.
  const HRESULT library = automation::UnRegisterTypeLib(store, karvo::genericCadTypeLibrary());
  return FAILED(hr) ? hr : library;
}

}  // namespace genericcad
