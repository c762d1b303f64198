// The registry. On Windows it is the platform's own. For Linux the runtime keeps it: a
// tree of keys, each with named values, kept in one file. Key and value names compare
// without regard to case; "" is a key's default value. The file is read whole and
// written whole, under a lock, through a temporary file renamed over the old
// one, so that readers see the old content or the new one and never a part.
//
// File format (UTF-8 text):
//   AUTOMATION REGISTRY 1
//   [CLSID\{21AC1658-2F7A-4490-AF1F-4336F0ED2EC3}]
//   @="PROEAdapter Class"
//   "AppID"="{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}"
// Strings escape \ " and line ends with a backslash. A UTF-8 byte-order mark before the
// header is skipped; one is never written. A file that does not parse is never written
// over: every operation on it fails with HRESULT_ERROR_BADDB until it is mended.
//
// Only a regular file (or a link to one) is read: anything else at the registry path (a
// directory, FIFO, device or socket) fails every operation with E_ACCESSDENIED at once,
// and is left as it is.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/hresult.h"

namespace automation {

#if defined(_WIN32)
// The platform's registry, under HKEY_CLASSES_ROOT (what registrar scripts name HKCR).
class RegistryStore {
 public:
  // Reads one string value: S_OK, REGDB_E_KEYMISSING when the key or value is absent.
  HRESULT getValue(std::string_view key, std::string_view name, std::string& value) const;
};
#else

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

struct RegistryKey {
  std::map<std::string, std::string, CaseInsensitiveLess> values;
  std::map<std::string, RegistryKey, CaseInsensitiveLess> subkeys;
};

// A key path is a list of names separated by backslashes, relative to the root.
class RegistryTree {
 public:
  RegistryKey& root() { return root_; }
  const RegistryKey& root() const { return root_; }
  // The key at path, or null.
  RegistryKey* find(std::string_view path);
  const RegistryKey* find(std::string_view path) const;
  // The key at path, created with its parents when missing.
  RegistryKey& create(std::string_view path);
  // Removes the key at path with everything below it; false when it did not exist.
  bool remove(std::string_view path);

  std::string serialize() const;
  // Replaces the tree with the parsed text; HRESULT_ERROR_BADDB when it does not parse.
  HRESULT parse(std::string_view text);

 private:
  RegistryKey root_;
};

class RegistryStore {
 public:
  // The store at the runtime's registry path.
  RegistryStore();
  explicit RegistryStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  // Reads the whole registry; a missing file is an empty registry.
  HRESULT read(RegistryTree& tree) const;
  // Reads one value: S_OK, REGDB_E_KEYMISSING when the key or value is absent, or the
  // failure of reading the file.
  HRESULT getValue(std::string_view key, std::string_view name, std::string& value) const;
  // Reads, lets edit change the tree and writes it back if edit succeeded, all under an
  // exclusive lock shared with every other process using the same file (path + ".lock").
  // The new content goes to a temporary file of a unique name in the same directory,
  // created exclusively, and is renamed over the registry file; no other name in the
  // directory is followed or written, and on failure the temporary file is removed and
  // REGDB_E_WRITEREGDB returned. The file keeps the permission bits it had; a registry
  // file that did not exist is made with mode 0600.
  HRESULT update(const std::function<HRESULT(RegistryTree&)>& edit);

 private:
  std::string path_;
};
#endif

}  // namespace automation
