// registrar_script: the input is a registrar script. It is registered and
// unregistered against a registry file of this process's own, empty before
// each input, and the registry is checked after each step:
//   - a script registers exactly when it parses, and one that does not parse
//     leaves no registry behind;
//   - every registry written reads back;
//   - unregistering leaves only what the script's NoRemove keys keep (the keys
//     themselves and their default values) and the keys on the way to a name
//     with backslashes (which name a key below others);
//   - unregistering twice is unregistering once, and registering again gives
//     the registry the first registration gave.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"
#include "platform/automation/registrar.h"
#include "platform/automation/registry.h"

namespace {

namespace fs = std::filesystem;
using automation::RegistryKey;
using automation::RegistryStore;
using automation::RegistryTree;
using automation::ScriptKey;
using automation::ScriptKeyFlag;

// What a server passes: its module path (with a blank and a quote, which
// replacements take as they stand) and its application id.
const automation::Replacements kReplacements{
    {"MODULE", "/opt/the server's/bin/server"},
    {"APPID", "{8218E28F-CBE0-4CD9-A852-D5C8FD7B75B4}"},
};

struct Scratch {
  fuzz::ScratchDirectory directory{"registrar"};
  std::string registryFile = (directory.path() / "registry").string();
  Scratch() {
    // Nothing in this process may reach the user's own registry.
    ::setenv("AUTOMATION_REGISTRY", registryFile.c_str(), 1);
  }
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

// A key path as the registry resolves it: names without case, empty ones
// skipped.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
    }
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += (i ? "\\" : "") + parts[i];
  return path;
}

// What unregistering may leave, as resolved paths.
struct Leftovers {
  std::set<std::string> keys;
  std::set<std::string> defaults;  // keys whose default value may stay
};

// Unregistering visits the keys below NoRemove keys only; a key it does not
// visit goes with the key above it.
void allowLeftovers(const ScriptKey& key, const std::string& parent, Leftovers& allowed) {
  const std::string path = parent.empty() ? key.name : parent + "\\" + key.name;
  const auto parts = components(path);
  for (std::size_t n = 1; n < parts.size(); ++n) allowed.keys.insert(joined(parts, n));
  if (key.flag != ScriptKeyFlag::kNoRemove) return;
  allowed.keys.insert(joined(parts, parts.size()));
  if (key.hasDefault) allowed.defaults.insert(joined(parts, parts.size()));
  for (const auto& sub : key.subkeys) allowLeftovers(sub, path, allowed);
}

void checkLeftovers(const RegistryKey& key, const std::string& path, const Leftovers& allowed,
                    const std::string& text) {
  for (const auto& [name, sub] : key.subkeys) {
    FUZZ_CHECK(!name.empty(), "the registry holds a key without a name:\n" + text);
    // Names in the tree hold no backslash: the registry split them into keys.
    const std::string subPath = (path.empty() ? "" : path + "\\") + joined(components(name), 1);
    FUZZ_CHECK(allowed.keys.count(subPath) == 1, "unregistering left the key " + subPath + ":\n" + text);
    for (const auto& [valueName, value] : sub.values)
      FUZZ_CHECK(valueName.empty() && allowed.defaults.count(subPath) == 1,
                 "unregistering left the value '" + valueName + "' of " + subPath + ":\n" + text);
    checkLeftovers(sub, subPath, allowed, text);
  }
}

std::string registryText(RegistryStore& store) {
  RegistryTree tree;
  const HRESULT hr = store.read(tree);
  FUZZ_CHECK(SUCCEEDED(hr), "the registry written does not read back");
  return tree.serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  Scratch& s = scratch();
  std::error_code ec;
  fs::remove(s.registryFile, ec);
  RegistryStore store(s.registryFile);

  std::vector<ScriptKey> keys;
  const bool parses = SUCCEEDED(automation::parseRegistrarScript(script, kReplacements, keys));
  const HRESULT registered = automation::registerScript(store, script, kReplacements);
  if (!parses) {
    FUZZ_CHECK(registered == E_INVALIDARG);
    FUZZ_CHECK(!fs::exists(s.registryFile, ec), "a script that does not parse wrote a registry");
    return 0;
  }
  FUZZ_CHECK(registered == S_OK);
  const std::string afterRegister = registryText(store);

  FUZZ_CHECK(automation::unregisterScript(store, script, kReplacements) == S_OK);
  RegistryTree tree;
  FUZZ_CHECK(SUCCEEDED(store.read(tree)), "the registry written does not read back");
  const std::string afterUnregister = tree.serialize();
  Leftovers allowed;
  for (const auto& key : keys) allowLeftovers(key, "", allowed);
  checkLeftovers(tree.root(), "", allowed, afterUnregister);

  FUZZ_CHECK(automation::unregisterScript(store, script, kReplacements) == S_OK);
  FUZZ_CHECK(registryText(store) == afterUnregister, "unregistering twice removed more than once");
  FUZZ_CHECK(automation::registerScript(store, script, kReplacements) == S_OK);
  const std::string again = registryText(store);
  FUZZ_CHECK(again == afterRegister, "first registration:\n" + afterRegister + "after re-registering:\n" + again);
  return 0;
}
