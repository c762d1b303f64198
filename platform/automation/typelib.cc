/*
 * Writes and removes a type library's registry keys, each as one update of the RegistryStore's
 * tree. Registration checks that every listed interface is known to the runtime, writes the
 * versioned library key, then replaces each interface's key so that it names the universal
 * marshaler and the library. Unregistration removes the version, then the library key only once it
 * is empty, then each interface key.
 */
#include "platform/automation/typelib.h"

namespace automation {

namespace {

// The marshaler that carries dual interfaces described by a type library.
constexpr const char* kUniversalMarshaler = "{00020424-0000-0000-C000-000000000046}";
constexpr const char* kPlatformKey = "0\\linux";

std::string libraryKey(const TypeLibrary& library) { return "TypeLib\\" + toString(library.libid); }

std::string directoryOf(const std::string& path) {
  // For "/opt/app/x.so" this gives "/opt/app"; a path with no slash gives an empty help directory.
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

HRESULT RegisterTypeLib(RegistryStore& store, const TypeLibrary& library, const std::string& modulePath) {
  // Returning here leaves the store untouched, since the update below has not started yet.
  for (const IID& iid : library.interfaces)
    if (!findInterface(iid)) return TYPE_E_ELEMENTNOTFOUND;
  return store.update([&](RegistryTree& tree) {
    const std::string version = libraryKey(library) + "\\" + library.version();
    tree.create(version).values[""] = library.help;
    tree.create(version + "\\" + kPlatformKey).values[""] = modulePath;
    tree.create(version + "\\FLAGS").values[""] = "0";
    tree.create(version + "\\HELPDIR").values[""] = directoryOf(modulePath);
    for (const IID& iid : library.interfaces) {
      const std::string key = "Interface\\" + toString(iid);
      // Removing first drops any subkeys left by an earlier registration of the same interface.
      tree.remove(key);
      tree.create(key).values[""] = findInterface(iid)->info.name;
      tree.create(key + "\\ProxyStubClsid32").values[""] = kUniversalMarshaler;
      auto& lib = tree.create(key + "\\TypeLib").values;
      lib[""] = toString(library.libid);
      lib["Version"] = library.version();
    }
    return S_OK;
  });
}

HRESULT UnRegisterTypeLib(RegistryStore& store, const TypeLibrary& library) {
  return store.update([&](RegistryTree& tree) {
    tree.remove(libraryKey(library) + "\\" + library.version());
    // Other versions are subkeys of the library key, so it is kept while any of them remain.
    if (const RegistryKey* lib = tree.find(libraryKey(library)); lib && lib->subkeys.empty())
      tree.remove(libraryKey(library));
    for (const IID& iid : library.interfaces) tree.remove("Interface\\" + toString(iid));
    return S_OK;
  });
}

}  // namespace automation
