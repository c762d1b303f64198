#include "peers/genericcad/registration.h"

#include <unistd.h>

#include "karvo/interfaces/generic_cad_adapter.h"
#include "platform/automation/registrar.h"

namespace genericcad {
namespace {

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
  return automation::registerScript(store, kClassScript, replacementsFor(modulePath));
}

HRESULT unregisterServer(automation::RegistryStore& store, const std::string& modulePath) {
  return automation::unregisterScript(store, kClassScript, replacementsFor(modulePath));
}

}  // namespace genericcad
