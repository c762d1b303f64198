#include "platform/automation/typelib.h"

namespace automation {

namespace {

// The marshaler that carries dual interfaces described by a type library.
constexpr const char* kUniversalMarshaler = "{00020424-0000-0000-C000-000000000046}";
constexpr const char* kPlatformKey = "0\\linux";

std::string versionText(const TypeLibrary& library) {
  return std::to_string(library.major) + "." + std::to_string(library.minor);
}

std::string libraryKey(const TypeLibrary& library) { return "TypeLib\\" + toString(library.libid); }

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

HRESULT RegisterTypeLib(RegistryStore& store, const TypeLibrary& library, const std::string& modulePath) {
  for (const IID& iid : library.interfaces)
    if (!findInterface(iid)) return TYPE_E_ELEMENTNOTFOUND;
  return store.update([&](RegistryTree& tree) {
    const std::string version = libraryKey(library) + "\\" + versionText(library);
    tree.create(version).values[""] = library.help;
    tree.create(version + "\\" + kPlatformKey).values[""] = modulePath;
    tree.create(version + "\\FLAGS").values[""] = "0";
    tree.create(version + "\\HELPDIR").values[""] = directoryOf(modulePath);
    for (const IID& iid : library.interfaces) {
      const std::string key = "Interface\\" + toString(iid);
      tree.remove(key);
      tree.create(key).values[""] = findInterface(iid)->info.name;
      tree.create(key + "\\ProxyStubClsid32").values[""] = kUniversalMarshaler;
      auto& lib = tree.create(key + "\\TypeLib").values;
      lib[""] = toString(library.libid);
      lib["Version"] = versionText(library);
    }
    return S_OK;
  });
}

HRESULT UnRegisterTypeLib(RegistryStore& store, const TypeLibrary& library) {
  return store.update([&](RegistryTree& tree) {
    tree.remove(libraryKey(library) + "\\" + versionText(library));
    if (const RegistryKey* lib = tree.find(libraryKey(library)); lib && lib->subkeys.empty())
      tree.remove(libraryKey(library));
    for (const IID& iid : library.interfaces) tree.remove("Interface\\" + toString(iid));
    return S_OK;
  });
}

std::string describeTypeLibrary(const TypeLibrary& library) {
  std::string out = "[uuid(" + toString(library.libid) + "), version(" + versionText(library) + "), helpstring(\"" +
                    library.help + "\")]\nlibrary " + library.name + "\n{\n";
  for (const IID& iid : library.interfaces) {
    const InterfaceEntry* entry = findInterface(iid);
    if (!entry) continue;
    const InterfaceInfo& info = entry->info;
    out += "  [uuid(" + toString(info.iid) + ")" + (info.dual() ? ", dual" : "") + ", helpstring(\"" + info.help +
           "\")]\n  interface " + info.name + " : " + info.base + "\n  {\n";
    for (const MethodInfo& m : info.methods) {
      out += "    [" + std::string(info.dual() ? "id(" + std::to_string(m.number) + "), " : "") + "helpstring(\"" +
             m.help + "\")] HRESULT " + m.name + "(";
      for (std::size_t i = 0; i < m.params.size(); ++i) {
        const ParamInfo& p = m.params[i];
        const bool isInterface = p.type != "long" && p.type != "BSTR";
        out += std::string(i ? ", " : "") + (p.direction == Direction::In ? "[in] " : "[out] ") + p.type +
               (isInterface || p.direction == Direction::Out ? "*" : "") + " " + p.name;
      }
      out += ");\n";
    }
    out += "  };\n";
  }
  for (const CoclassInfo& c : library.coclasses) {
    out += "  [uuid(" + toString(c.clsid) + "), helpstring(\"" + c.help + "\")]\n  coclass " + c.name + "\n  {\n";
    for (std::size_t i = 0; i < c.interfaces.size(); ++i) {
      const InterfaceEntry* entry = findInterface(c.interfaces[i]);
      out += std::string("    ") + (i == 0 ? "[default] " : "") + "interface " +
             (entry ? entry->info.name : toString(c.interfaces[i])) + ";\n";
    }
    out += "  };\n";
  }
  return out + "};\n";
}

}  // namespace automation
