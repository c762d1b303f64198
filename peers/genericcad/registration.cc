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

std::string ownExecutablePath() {
  // The link's length is not known beforehand: grow until the whole target fits.
  for (std::size_t size = 256;; size *= 2) {
    std::string path(size, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < size) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
  }
}

}  // namespace genericcad
