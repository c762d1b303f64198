// Registrar scripts: the text form in which a server states its registry entries, applied
// to the registry store when the server registers or unregisters itself.
//
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove {21AC1658-...} = s 'PROEAdapter Class'
//       {
//         LocalServer32 = s '%MODULE%'
//         val AppID = s '%APPID%'
//       }
//     }
//   }
//
// Registering creates every key and sets its default value (= s '...') and named values
// (val name = s '...'); a ForceRemove key is first removed whole; a Delete key is
// removed. Unregistering removes every key with what is below it, except NoRemove keys,
// which stay while the keys and values named inside them are removed. '%NAME%' in names
// and values is replaced from the replacement table ("%%" stands for "%"), after quotes
// are read, so a replacement text is used as it stands (a path with quotes in it needs no
// doubling); inside quotes in the script, '' stands for one quote. Only the root HKCR
// (HKEY_CLASSES_ROOT) is known.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/automation/hresult.h"
#include "platform/automation/registry.h"

namespace automation {

using Replacements = std::map<std::string, std::string>;

// Applies the script. A script that does not parse changes nothing and gives E_INVALIDARG
// (as does a replacement that is not in the table).
HRESULT registerScript(RegistryStore& store, std::string_view script, const Replacements& replacements);
HRESULT unregisterScript(RegistryStore& store, std::string_view script, const Replacements& replacements);

}  // namespace automation
