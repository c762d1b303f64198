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
// (HKEY_CLASSES_ROOT) is known. A key name may hold backslashes: it then names a key
// below others, and unregistering removes that key but leaves the ones above it. A key
// name with a line break, or of backslashes only, makes the script not parse.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/hresult.h"
#include "platform/automation/registry.h"

namespace automation {

using Replacements = std::map<std::string, std::string>;

// A script as parsed, replacements done: what registering and unregistering apply.
enum class ScriptKeyFlag { kNone, kNoRemove, kForceRemove, kDelete };

struct ScriptValue {
  std::string name;  // "" for the default value
  std::string data;
};

struct ScriptKey {
  ScriptKeyFlag flag = ScriptKeyFlag::kNone;
  std::string name;
  bool hasDefault = false;
  std::string defaultValue;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

// Parses a script into the keys below its roots, in script order (several roots give
// one list). E_INVALIDARG when the script does not parse; `keys` is then empty.
HRESULT parseRegistrarScript(std::string_view script, const Replacements& replacements,
                             std::vector<ScriptKey>& keys);

// Applies the script. A script that does not parse changes nothing and gives E_INVALIDARG
// (as does a replacement that is not in the table).
HRESULT registerScript(RegistryStore& store, std::string_view script, const Replacements& replacements);
HRESULT unregisterScript(RegistryStore& store, std::string_view script, const Replacements& replacements);

// The form of a server's path that its %MODULE% replacement should carry: on Windows the
// short (8.3) form when the file system has one, so that a LocalServer32 entry under a
// folder with blanks still starts the server; elsewhere the path as it is.
std::string registeredModulePath(const std::string& path);

}  // namespace automation
