/*
 * Checks the interface declarations from a caller's side. Recording implementations of
 * ICoAttributeList and IWatchdogClient are called through raw table slots, so the order of their
 * logs shows which slot reached which operation. The karvo type library's generated text is
 * searched for the fragments clients depend on. GetIDsOfNames is checked to turn operation and
 * parameter names into their DISPIDs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvo/interfaces/karvo_type_library.h"
#include "karvo/interfaces/cad_adapter.h"
#include "karvo/interfaces/watchdog_client.h"
#include "platform/automation/object.h"

namespace {

using automation::Bstr;

// Records which operation a call through a raw slot reached.
class RecordingList final : public automation::Implements<ICoAttributeList> {
 public:
  std::vector<std::string> calls;
  HRESULT Size(LONG* size) override {
    calls.push_back("Size");
    *size = 0;
    return S_OK;
  }
  HRESULT GetNameAt(LONG, BSTR*) override {
    calls.push_back("GetNameAt");
    return S_OK;
  }
  HRESULT GetValueAt(LONG, BSTR*, LONG*) override {
    calls.push_back("GetValueAt");
    return S_OK;
  }
  HRESULT Append(BSTR, BSTR, LONG type) override {
    calls.push_back("Append " + std::to_string(type));
    return S_OK;
  }
};

class RecordingWatchdogClient final : public automation::Implements<IWatchdogClient> {
 public:
  std::vector<std::string> calls;
  HRESULT SetWatchdog(ISarnelProcessWatchdog*) override {
    calls.push_back("SetWatchdog");
    return S_OK;
  }
  HRESULT Test() override {
    calls.push_back("Test");
    return S_OK;
  }
};

template <class Fn>
Fn slot(void* itf, int index) {
  // Reads the object's first word as a pointer to its table of function pointers and takes entry
  // index, as a caller compiled against the binary layout does. Fn must match the operation's real
  // signature, with the interface pointer as the first argument.
  return reinterpret_cast<Fn>((*reinterpret_cast<void***>(itf))[index]);
}

// Callers bind by slot: a dual interface's own operations follow IDispatch's seven
// slots, an IUnknown-derived one's follow IUnknown's three.
TEST(InterfacesTest, OperationsSitInTheirSlots) {
  auto list = automation::make<RecordingList>();
  ICoAttributeList* itf = list.get();
  // Slot 10 is Append, the fourth operation (3 counting from zero) after IDispatch's seven. Its
  // type 3 shows up in the log as "Append 3". The calls run in the opposite order to the
  // declarations, so the log reflects slots and not call order.
  slot<HRESULT (*)(void*, BSTR, BSTR, LONG)>(itf, 7 + 3)(itf, nullptr, nullptr, 3);
  LONG size = -1;
  slot<HRESULT (*)(void*, LONG*)>(itf, 7 + 0)(itf, &size);
  EXPECT_EQ(list->calls, (std::vector<std::string>{"Append 3", "Size"}));

  auto client = automation::make<RecordingWatchdogClient>();
  IWatchdogClient* wc = client.get();
  // IWatchdogClient derives from IUnknown, so its operations start at slot 3. Slot 4 is Test and
  // slot 3 is SetWatchdog.
  slot<HRESULT (*)(void*)>(wc, 3 + 1)(wc);
  slot<HRESULT (*)(void*, void*)>(wc, 3 + 0)(wc, nullptr);
  EXPECT_EQ(client->calls, (std::vector<std::string>{"Test", "SetWatchdog"}));
}

TEST(InterfacesTest, TypeLibraryDescribesTheDeclarations) {
  const std::string idl = automation::describeTypeLibrary(karvo::karvoTypeLibrary());
  // Each fragment must appear verbatim, so indentation, ids and help text in the generated IDL
  // must match exactly. GetType appearing before SetType shows that the declared order is kept.
  for (const char* expected : {
           "[\n  uuid(ABC2F049-8B6B-459A-8DC8-E12482F971AA),\n  version(1.0),\n  helpstring(\"Karvo 1.0 Type Library\")\n]\nlibrary KARVOLib",
           "    uuid(2B9C8FC9-7225-47BA-A26E-711F0242A287),\n    dual,\n    oleautomation,\n    helpstring(\"ISpecificCADSystem Interface\"),\n    pointer_default(unique)\n  ]\n  interface ISpecificCADAdapter : IDispatch",
           "[id(8), helpstring(\"Determines if a CAD system is initialized\")] HRESULT Initialized([in] long cadsystem, [out] long* Initialized);",
           "[id(18), helpstring(\"Set a parameter value\")] HRESULT SetParameterValue([in] ICoCADMember* member, [in] BSTR name, [in] BSTR value);",
           "[id(15), helpstring(\"Gets the type\")] HRESULT GetType([out] long* type);\n    [id(16), helpstring(\"Sets the type\")] HRESULT SetType([in] long type);",
           "[id(3), helpstring(\"method GetValueAt\")] HRESULT GetValueAt([in] long index, [out] BSTR* value, [out] long* type);",
           "    uuid(09AD6F93-8A78-4695-97FD-C47F751FD7BA),\n    oleautomation,\n    helpstring(\"IWatchdogClient Interface\"),\n    pointer_default(unique)\n  ]\n  interface IWatchdogClient : IUnknown",
           "[helpstring(\"Sets the watchdog that will watch this object\")] HRESULT SetWatchdog([in] ISarnelProcessWatchdog* watchdog);",
           "[id(2), helpstring(\"Ends an operation.  This must be the last operation passed to BeginOperation\")]",
           "coclass PROEAdapter\n  {\n    [default] interface ISpecificCADAdapter;\n    interface IWatchdogClient;",
       })
    EXPECT_NE(idl.find(expected), std::string::npos) << expected;
}

TEST(InterfacesTest, NamesResolveToDispatchIdentifiers) {
  auto list = automation::make<RecordingList>();
  Bstr method(u"GetValueAt"), param(u"type");
  OLECHAR* names[] = {method.get(), param.get()};
  DISPID ids[2];
  // GetValueAt resolves to DISPID 3. Its third parameter, type, gets 2 because parameter ids count
  // from 0 by position.
  ASSERT_EQ(list->GetIDsOfNames(ICoAttributeList::iid, names, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], 2);
  Bstr unknown(u"Nope");
  OLECHAR* bad[] = {unknown.get()};
  // A single unknown name fails the whole lookup with DISP_E_UNKNOWNNAME.
  EXPECT_EQ(list->GetIDsOfNames(ICoAttributeList::iid, bad, 1, 0, ids), DISP_E_UNKNOWNNAME);
}

}  // namespace
