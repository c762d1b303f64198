// Registering into the runtime's registry file: the script's keys applied to the tree.
#include "platform/automation/registrar.h"

#include <vector>

namespace automation {

namespace {

// A Delete key removes its subtree and stops, so any values or subkeys written inside it are
// ignored. A ForceRemove key removes the old subtree before recreating it, so keys the script does
// not name are dropped. create adds every missing key along a backslash path.
void applyRegister(RegistryTree& tree, const ScriptKey& key, const std::string& path) {
  if (key.flag == ScriptKeyFlag::kDelete) {
    tree.remove(path);
    return;
  }
  if (key.flag == ScriptKeyFlag::kForceRemove) tree.remove(path);
  RegistryKey& k = tree.create(path);
  if (key.hasDefault) k.values[""] = key.defaultValue;
  for (const auto& v : key.values) k.values[v.name] = v.data;
  for (const auto& sub : key.subkeys) applyRegister(tree, sub, path.empty() ? sub.name : path + "\\" + sub.name);
}

// A key without NoRemove goes whole, with everything below it. Under a NoRemove key, children go
// first, then only the values the script names. Example: unregistering "A\B" removes B but leaves
// A. A key that is absent is skipped.
void applyUnregister(RegistryTree& tree, const ScriptKey& key, const std::string& path) {
  if (key.flag != ScriptKeyFlag::kNoRemove) {
    tree.remove(path);
    return;
  }
  for (const auto& sub : key.subkeys) applyUnregister(tree, sub, path.empty() ? sub.name : path + "\\" + sub.name);
  if (RegistryKey* k = tree.find(path))
    for (const auto& v : key.values) k->values.erase(v.name);
}

// Parsing happens before update, so a script that does not parse never locks or touches the file.
// Keys apply in script order, so a later key overwrites values set by an earlier one.
HRESULT apply(RegistryStore& store, std::string_view script, const Replacements& replacements, bool registering) {
  std::vector<ScriptKey> keys;
  if (HRESULT hr = parseRegistrarScript(script, replacements, keys); FAILED(hr)) return hr;
  return store.update([&](RegistryTree& tree) {
    for (const auto& key : keys) {
      if (registering)
        applyRegister(tree, key, key.name);
      else
        applyUnregister(tree, key, key.name);
    }
    return S_OK;
  });
}

}  // namespace

HRESULT registerScript(RegistryStore& store, std::string_view script, const Replacements& replacements) {
  return apply(store, script, replacements, true);
}

HRESULT unregisterScript(RegistryStore& store, std::string_view script, const Replacements& replacements) {
  return apply(store, script, replacements, false);
}

std::string registeredModulePath(const std::string& path) { return path; }

}  // namespace automation
