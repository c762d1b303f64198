/*
 * Builds IDL text for a type library from the runtime's interface records. The text starts with
 * imports of oaidl and of each imported library, then opens the library block with its importlibs,
 * forward declarations, interface definitions and coclasses. An interface that findInterface does
 * not know is left out of the interface list, while a coclass still names it. Dispatch ids are
 * written only for dual interfaces.
 */
#include "platform/automation/typelib.h"

namespace automation {

namespace {

// IDL writes a GUID without the braces the registry keeps.
std::string uuidText(const GUID& g) {
  const std::string braced = toString(g);
  // Drops the first and last characters of toString's braced form, leaving the bare GUID.
  return braced.substr(1, braced.size() - 2);
}

std::string parameterText(const ParamInfo& p) {
  // Any type other than long and BSTR is taken for an interface and gets a star, and so does every
  // out parameter: "[in] ICoCADMember* member", but "[out] long* count".
  const bool isInterface = p.type != "long" && p.type != "BSTR";
  return std::string(p.direction == Direction::In ? "[in] " : "[out] ") + p.type +
         (isInterface || p.direction == Direction::Out ? "*" : "") + " " + p.name;
}

std::string interfaceText(const InterfaceInfo& info) {
  std::string out = "  [\n    object,\n    uuid(" + uuidText(info.iid) + "),\n" + (info.dual() ? "    dual,\n" : "") +
                    "    oleautomation,\n    helpstring(\"" + info.help +
                    "\"),\n    pointer_default(unique)\n  ]\n  interface " + info.name + " : " + info.base + "\n  {\n";
  for (const MethodInfo& m : info.methods) {
    out += "    [" + std::string(info.dual() ? "id(" + std::to_string(m.number) + "), " : "") + "helpstring(\"" +
           m.help + "\")] HRESULT " + m.name + "(";
    for (std::size_t i = 0; i < m.params.size(); ++i) out += (i ? ", " : "") + parameterText(m.params[i]);
    out += ");\n";
  }
  return out + "  };\n";
}

}  // namespace

std::string describeTypeLibrary(const TypeLibrary& library) {
  std::string out = "import \"oaidl.idl\";\n";
  for (const std::string& imported : library.imports) out += "import \"" + imported + ".idl\";\n";
  out += "\n[\n  uuid(" + uuidText(library.libid) + "),\n  version(" +
         library.version() + "),\n  helpstring(\"" + library.help + "\")\n]\nlibrary " + library.name +
         "\n{\n  importlib(\"stdole2.tlb\");\n";
  for (const std::string& imported : library.imports) out += "  importlib(\"" + imported + ".tlb\");\n";
  std::vector<const InterfaceInfo*> interfaces;
  for (const IID& iid : library.interfaces)
    if (const InterfaceEntry* entry = findInterface(iid)) interfaces.push_back(&entry->info);
  // Interfaces name each other as parameter types before their definitions.
  out += "\n";
  for (const InterfaceInfo* info : interfaces) out += "  interface " + info->name + ";\n";
  for (const InterfaceInfo* info : interfaces) out += "\n" + interfaceText(*info);
  for (const CoclassInfo& c : library.coclasses) {
    out += "\n  [\n    uuid(" + uuidText(c.clsid) + "),\n    helpstring(\"" + c.help + "\")\n  ]\n  coclass " + c.name +
           "\n  {\n";
    for (std::size_t i = 0; i < c.interfaces.size(); ++i) {
      const InterfaceEntry* entry = findInterface(c.interfaces[i]);
      // The first interface is marked default; one unknown to the runtime is written as its braced
      // toString text rather than by name.
      out += std::string("    ") + (i == 0 ? "[default] " : "") + "interface " +
             (entry ? entry->info.name : toString(c.interfaces[i])) + ";\n";
    }
    out += "  };\n";
  }
  return out + "};\n";
}

}  // namespace automation
