// What registering karvo writes below HKEY_CLASSES_ROOT, besides the server's own path
// and the type library: the same on both platforms.
#pragma once

#include <string>
#include <vector>

namespace karvo::testing {

// Lists the registry values that registering karvo is expected to write and the keys unregistering
// is expected to remove, both relative to HKEY_CLASSES_ROOT, for the server tests to compare
// against the sandbox registry. Each RegistryEntry names a key, a value name that is empty for the
// key's default value, and the expected data.
struct RegistryEntry {
  std::string key, name, value;
};

// Key of the adapter class, used whole and as the prefix of its subkeys.
inline const std::string kAdapterClassKey = "CLSID\\{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}";

inline std::vector<RegistryEntry> registeredEntries() {
  const std::string& clsid = kAdapterClassKey;
  return {
      {"AppID\\{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}", "", "Karvo"},
      {"AppID\\Karvo.EXE", "AppID", "{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}"},
      {"SpecificCADAdapter.ProEngineer.1", "", "PROEAdapter Class"},
      {"SpecificCADAdapter.ProEngineer.1\\CLSID", "", "{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}"},
      {"SpecificCADAdapter.ProEngineer", "", "PROEAdapter Class"},
      {"SpecificCADAdapter.ProEngineer\\CLSID", "", "{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}"},
      {"SpecificCADAdapter.ProEngineer\\CurVer", "", "SpecificCADAdapter.ProEngineer.1"},
      {clsid, "", "PROEAdapter Class"},
      {clsid, "AppID", "{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}"},
      {clsid + "\\ProgID", "", "SpecificCADAdapter.ProEngineer.1"},
      {clsid + "\\VersionIndependentProgID", "", "SpecificCADAdapter.ProEngineer"},
      {clsid + "\\TypeLib", "", "{ABC2F049-8B6B-459A-8DC8-E12482F971AA}"},
  };
}

// Keys unregistering removes (their parents stay).
inline std::vector<std::string> unregisteredKeys() {
  // Whole keys, each removed with everything below it; AppID and CLSID themselves are not among
  // them.
  return {"AppID\\{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}", "AppID\\Karvo.EXE", "SpecificCADAdapter.ProEngineer.1",
          "SpecificCADAdapter.ProEngineer", kAdapterClassKey, "TypeLib\\{ABC2F049-8B6B-459A-8DC8-E12482F971AA}"};
}

}  // namespace karvo::testing
