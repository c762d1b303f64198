// Registering into the platform's registry: the script's keys, as parsed here, applied
// below HKEY_CLASSES_ROOT, so that both platforms accept and refuse the same scripts.
#include <string>
#include <vector>

#include "platform/automation/registrar.h"
#include "platform/automation/windows/com_headers.h"

namespace automation {

namespace {

// Delete and ForceRemove both remove the subtree first. ERROR_FILE_NOT_FOUND counts as success, so
// removing a key that is absent is not an error. Values are stored as REG_SZ with the terminating
// NUL counted in the size, and an empty name is passed as null, which the API takes as the default
// value.
bool applyRegister(const ScriptKey& key, const std::string& path) {
  if (key.flag == ScriptKeyFlag::kDelete || key.flag == ScriptKeyFlag::kForceRemove) {
    const LSTATUS removed = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) return false;
    if (key.flag == ScriptKeyFlag::kDelete) return true;
  }
  HKEY k = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return false;
  auto set = [&](const std::string& name, const std::string& data) {
    return RegSetValueExA(k, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1)) ==
           ERROR_SUCCESS;
  };
  // Once a write fails, && stops any further values or subkeys from being written, though the
  // handle is still closed.
  bool ok = !key.hasDefault || set("", key.defaultValue);
  for (const auto& v : key.values) ok = ok && set(v.name, v.data);
  RegCloseKey(k);
  for (const auto& sub : key.subkeys) ok = ok && applyRegister(sub, path + "\\" + sub.name);
  return ok;
}

// The results of the delete, open and value calls are not checked, so unregistering fails only
// when the script does not parse.
void applyUnregister(const ScriptKey& key, const std::string& path) {
  if (key.flag != ScriptKeyFlag::kNoRemove) {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
    return;
  }
  for (const auto& sub : key.subkeys) applyUnregister(sub, path + "\\" + sub.name);
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
  for (const auto& v : key.values) RegDeleteValueA(k, v.name.c_str());
  RegCloseKey(k);
}

// applyRegister is called before && ok, so every top-level key is attempted even after an earlier
// one fails. All failures together give REGDB_E_WRITEREGDB.
HRESULT apply(std::string_view script, const Replacements& replacements, bool registering) {
  std::vector<ScriptKey> keys;
  if (HRESULT hr = parseRegistrarScript(script, replacements, keys); FAILED(hr)) return hr;
  bool ok = true;
  for (const auto& key : keys) {
    if (registering)
      ok = applyRegister(key, key.name) && ok;
    else
      applyUnregister(key, key.name);
  }
  return ok ? S_OK : REGDB_E_WRITEREGDB;
}

}  // namespace

// The store is unused here: the platform's registry is written directly.
HRESULT registerScript(RegistryStore&, std::string_view script, const Replacements& replacements) {
  return apply(script, replacements, true);
}

HRESULT unregisterScript(RegistryStore&, std::string_view script, const Replacements& replacements) {
  return apply(script, replacements, false);
}

// The first call, with no buffer, returns the size needed including the NUL, and the second
// returns the count written without it. 0 means there is no short form, and written >= size means
// the buffer was too small. Both fall back to the path unchanged.
std::string registeredModulePath(const std::string& path) {
  const DWORD size = GetShortPathNameA(path.c_str(), nullptr, 0);
  if (size == 0) return path;
  std::string shortPath(size, '\0');
  const DWORD written = GetShortPathNameA(path.c_str(), shortPath.data(), size);
  if (written == 0 || written >= size) return path;
  shortPath.resize(written);
  return shortPath;
}

// Asks for the size, then the data, accepting REG_SZ only. Any failure, such as a missing key or
// value or a wrong type, gives REGDB_E_KEYMISSING. bytes counts the terminating NUL.
HRESULT RegistryStore::getValue(std::string_view key, std::string_view name, std::string& value) const {
  const std::string k(key), n(name);
  DWORD bytes = 0;
  const char* valueName = n.empty() ? nullptr : n.c_str();
  if (RegGetValueA(HKEY_CLASSES_ROOT, k.c_str(), valueName, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return REGDB_E_KEYMISSING;
  std::string data(bytes, '\0');
  if (RegGetValueA(HKEY_CLASSES_ROOT, k.c_str(), valueName, RRF_RT_REG_SZ, nullptr, data.data(), &bytes) !=
      ERROR_SUCCESS)
    return REGDB_E_KEYMISSING;
  data.resize(bytes ? bytes - 1 : 0);  // without the terminating NUL
  value = std::move(data);
  return S_OK;
}

}  // namespace automation
