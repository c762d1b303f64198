// The type libraries the Windows build compiles, as the platform reads them: every
// interface with the IID, base, slots, dispatch ids, parameter names, directions and
// types, and help strings of its declaration, and the library's classes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "karvo/interfaces/generic_cad_type_library.h"
#include "karvo/interfaces/karvo_type_library.h"
#include "platform/automation/bstr.h"
#include "platform/automation/unknown.h"
#include "platform/system/process.h"

namespace {

using automation::Bstr;
using automation::ComPtr;

// Narrows a BSTR for comparison with the declarations' std::string names and help texts.
std::string narrow(BSTR text) { return common::toNarrow(automation::textOf(text)); }

// Resolves name against the directory of the running test executable.
std::string tlbPath(const char* name) {
  return (std::filesystem::path(ktsys::executablePath()).parent_path() / name).string();
}

// MEMBERID_NIL asks for the type's own name and help rather than a member's. The HRESULT is
// ignored, so a failure surfaces only through the comparisons that use the result.
std::string docName(ITypeInfo* info, MEMBERID member, std::string* help = nullptr) {
  Bstr name, doc;
  info->GetDocumentation(member, name.out(), doc.out(), nullptr, nullptr);
  if (help) *help = narrow(doc.get());
  return narrow(name.get());
}

// The type a parameter has in the library, in the description's words.
std::string typeName(ITypeInfo* info, const TYPEDESC& type, bool& pointer) {
  // Only one level of pointer is unwrapped: a BSTR* reads as "BSTR" with pointer true, while a
  // pointer to a pointer falls through to the numbered "vt" form.
  pointer = type.vt == VT_PTR;
  const TYPEDESC& target = pointer ? *type.lptdesc : type;
  if (target.vt == VT_I4) return "long";
  if (target.vt == VT_BSTR) return "BSTR";
  // An interface parameter such as ISarnelProcessWatchdog* is user-defined; its name comes from
  // the referenced type info, or "?" if that cannot be resolved.
  if (target.vt == VT_USERDEFINED) {
    ComPtr<ITypeInfo> referenced;
    if (FAILED(info->GetRefTypeInfo(target.hreftype, referenced.put()))) return "?";
    return docName(referenced.get(), MEMBERID_NIL);
  }
  return "vt " + std::to_string(target.vt);
}

// The interface whose slots hold the operations: a dual interface's vtable half.
ComPtr<ITypeInfo> vtableInterface(ITypeInfo* info) {
  // For a dispinterface, implemented type -1 is the vtable interface paired with a dual. An empty
  // pointer comes back when there is none, and expectInterface's ASSERT rejects that.
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return {};
  const TYPEKIND kind = attr->typekind;
  info->ReleaseTypeAttr(attr);
  if (kind == TKIND_INTERFACE) return ComPtr<ITypeInfo>(info);
  HREFTYPE ref = 0;
  ComPtr<ITypeInfo> itf;
  if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref))) info->GetRefTypeInfo(ref, itf.put());
  return itf;
}

void expectInterface(ITypeLib* lib, const automation::InterfaceInfo& declared) {
  SCOPED_TRACE(declared.name);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(declared.iid, info.put()), S_OK);
  std::string help;
  EXPECT_EQ(docName(info.get(), MEMBERID_NIL, &help), declared.name);
  EXPECT_EQ(help, declared.help);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  // Dual interfaces must appear as dispinterfaces flagged dual; all others as plain interfaces.
  EXPECT_EQ(attr->typekind, declared.dual() ? TKIND_DISPATCH : TKIND_INTERFACE);
  EXPECT_EQ((attr->wTypeFlags & TYPEFLAG_FDUAL) != 0, declared.dual());
  info->ReleaseTypeAttr(attr);

  ComPtr<ITypeInfo> itf = vtableInterface(info.get());
  ASSERT_TRUE(itf);
  ASSERT_EQ(itf->GetTypeAttr(&attr), S_OK);
  const UINT functions = attr->cFuncs;
  itf->ReleaseTypeAttr(attr);
  // The counts must match before the loop, which pairs declared.methods[i] with function i and so
  // requires the library to keep declaration order.
  ASSERT_EQ(functions, declared.methods.size());
  // Worked offsets on a 64-bit build: the first method of a dual interface is slot 7, oVft 56; the
  // first method of an IUnknown-derived interface is slot 3, oVft 24.
  const short baseSlots = declared.dual() ? 7 : 3;
  for (UINT i = 0; i < functions; ++i) {
    const automation::MethodInfo& m = declared.methods[i];
    SCOPED_TRACE(m.name);
    FUNCDESC* f = nullptr;
    ASSERT_EQ(itf->GetFuncDesc(i, &f), S_OK);
    EXPECT_EQ(f->oVft, (baseSlots + static_cast<short>(i)) * static_cast<short>(sizeof(void*)));
    if (declared.dual()) {
      // Dispatch ids are compared only for duals.
      EXPECT_EQ(f->memid, static_cast<MEMBERID>(m.number));
    }
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
    std::string methodHelp;
    EXPECT_EQ(docName(itf.get(), f->memid, &methodHelp), m.name);
    EXPECT_EQ(methodHelp, m.help);
    // GetNames yields the method name first and then the parameter names, so one extra slot is
    // allocated and parameter p is read at p + 1. Unfilled slots stay null, and freeing null is
    // harmless.
    std::vector<BSTR> names(m.params.size() + 1, nullptr);
    UINT named = 0;
    itf->GetNames(f->memid, names.data(), static_cast<UINT>(names.size()), &named);
    ASSERT_EQ(f->cParams, static_cast<short>(m.params.size()));
    for (std::size_t p = 0; p < m.params.size(); ++p) {
      const automation::ParamInfo& param = m.params[p];
      const ELEMDESC& e = f->lprgelemdescParam[p];
      bool pointer = false;
      EXPECT_EQ(typeName(itf.get(), e.tdesc, pointer), param.type) << param.name;
      const bool out = param.direction == automation::Direction::Out;
      // long and BSTR are passed directly when they are inputs; every other type, such as an
      // interface, is always a pointer.
      EXPECT_EQ(pointer, out || (param.type != "long" && param.type != "BSTR")) << param.name;
      EXPECT_EQ((e.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0, out) << param.name;
      EXPECT_EQ((e.paramdesc.wParamFlags & PARAMFLAG_FIN) != 0, !out) << param.name;
      // A name the library does not report compares as empty, which fails against the declared
      // name.
      EXPECT_EQ(p + 1 < named ? narrow(names[p + 1]) : std::string(), param.name);
    }
    for (BSTR n : names) SysFreeString(n);
    itf->ReleaseFuncDesc(f);
  }
}

void expectCoclass(ITypeLib* lib, const automation::CoclassInfo& declared) {
  SCOPED_TRACE(declared.name);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(declared.clsid, info.put()), S_OK);
  std::string help;
  EXPECT_EQ(docName(info.get(), MEMBERID_NIL, &help), declared.name);
  EXPECT_EQ(help, declared.help);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  // Every declared class must be creatable.
  EXPECT_NE(attr->wTypeFlags & TYPEFLAG_FCANCREATE, 0);
  ASSERT_EQ(attr->cImplTypes, declared.interfaces.size());
  info->ReleaseTypeAttr(attr);
  for (std::size_t k = 0; k < declared.interfaces.size(); ++k) {
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> implemented;
    ASSERT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(k), &ref), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(ref, implemented.put()), S_OK);
    // Implemented interfaces must follow the declared order, and only the first may be flagged
    // default.
    EXPECT_EQ(docName(implemented.get(), MEMBERID_NIL), automation::findInterface(declared.interfaces[k])->info.name);
    INT flags = 0;
    info->GetImplTypeFlags(static_cast<UINT>(k), &flags);
    EXPECT_EQ((flags & IMPLTYPEFLAG_FDEFAULT) != 0, k == 0);
  }
}

TEST(TypeLibraryTest, CompiledLibrariesSayWhatTheDeclarationsSay) {
  // The generic adapter's library takes the member interfaces from karvo's, which the
  // platform finds through the registry, as on an installation.
  const Bstr karvoPath(common::toUtf16(tlbPath("karvo.tlb")));
  ComPtr<ITypeLib> registered;
  ASSERT_EQ(LoadTypeLibEx(karvoPath.get(), REGKIND_REGISTER, registered.put()), S_OK);
  // The guard unregisters even when an ASSERT leaves the test early.
  struct Unregister {
    ~Unregister() { UnRegisterTypeLib(karvo::LIBID_KARVOLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN64); }
  } unregister;
  const struct {
    const char* file;
    const automation::TypeLibrary& declared;
  } cases[] = {{"karvo.tlb", karvo::karvoTypeLibrary()}, {"genericcad.tlb", karvo::genericCadTypeLibrary()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bstr path(common::toUtf16(tlbPath(c.file)));
    ComPtr<ITypeLib> lib;
    // REGKIND_NONE loads each file for inspection without registering it.
    ASSERT_EQ(LoadTypeLibEx(path.get(), REGKIND_NONE, lib.put()), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(attr->guid == c.declared.libid);
    EXPECT_EQ(attr->wMajorVerNum, c.declared.major);
    EXPECT_EQ(attr->wMinorVerNum, c.declared.minor);
    // An lcid of 0 is the neutral locale, the same one LOCALE_NEUTRAL names when the library is
    // unregistered.
    EXPECT_EQ(attr->lcid, 0u);
    lib->ReleaseTLibAttr(attr);
    Bstr name, help;
    lib->GetDocumentation(-1, name.out(), help.out(), nullptr, nullptr);
    EXPECT_EQ(narrow(name.get()), c.declared.name);
    EXPECT_EQ(narrow(help.get()), c.declared.help);
    // Counting every type info proves the library holds nothing beyond what is declared: karvo's
    // must hold 6 + 1 = 7.
    EXPECT_EQ(lib->GetTypeInfoCount(), c.declared.interfaces.size() + c.declared.coclasses.size());
    for (const IID& iid : c.declared.interfaces) expectInterface(lib.get(), automation::findInterface(iid)->info);
    for (const auto& coclass : c.declared.coclasses) expectCoclass(lib.get(), coclass);
  }
}

}  // namespace
