// IGenericCADAdapter as its callers bind it: by slot. Each operation is called through
// its raw vtable slot and must arrive as that operation with its arguments; the runtime's
// description numbers the operations in the same order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "karvo/interfaces/generic_cad_adapter.h"
#include "karvo/interfaces/objects/co_attribute_list.h"
#include "karvo/interfaces/objects/co_cad_member.h"
#include "karvo/interfaces/objects/co_cad_member_list.h"
#include "platform/automation/object.h"

namespace {

using automation::Bstr;
using automation::ComPtr;

// Records each operation that a call reached, with its arguments.
class RecordingGenericAdapter final : public automation::Implements<IGenericCADAdapter> {
 public:
  // Only the three objects' addresses are kept, so that name() can tell which object arrived in
  // which argument.
  RecordingGenericAdapter(ICoCADMember* member, ICoAttributeList* attributes, ICoCADMemberList* children)
      : member_(member), attributes_(attributes), children_(children) {}
  // One entry per operation reached; the test clears it before each row, so exactly one entry
  // shows that the call reached one operation.
  std::vector<std::string> calls;

  HRESULT InitCADSystems() override { return record("InitCADSystems"); }
  HRESULT InitCADSystem(LONG id) override { return record("InitCADSystem " + std::to_string(id)); }
  HRESULT Open(BSTR f, ICoCADMember* m) override { return record("Open " + text(f) + " " + name(m)); }
  HRESULT Close(BSTR f) override { return record("Close " + text(f)); }
  HRESULT GetAttributes(BSTR f, ICoAttributeList* a) override {
    return record("GetAttributes " + text(f) + " " + name(a));
  }
  HRESULT Exit() override { return record("Exit"); }
  // Reserved slots record their own name too, so a table shifted by one shows the neighbour's name
  // instead of passing.
  HRESULT Reserved13() override { return record("Reserved13"); }
  HRESULT Restart() override { return record("Restart"); }
  HRESULT Reserved15() override { return record("Reserved15"); }
  HRESULT Reserved16() override { return record("Reserved16"); }
  HRESULT SetLoadPoint(BSTR l) override { return record("SetLoadPoint " + text(l)); }
  HRESULT Reserved18() override { return record("Reserved18"); }
  HRESULT Reserved19() override { return record("Reserved19"); }
  HRESULT Reserved20() override { return record("Reserved20"); }
  HRESULT SetStartFile(LONG id, BSTR s) override {
    return record("SetStartFile " + std::to_string(id) + " " + text(s));
  }
  HRESULT OpenMember(ICoCADMember* m) override { return record("OpenMember " + name(m)); }
  HRESULT GetMemberChildren(ICoCADMember* p, ICoCADMemberList* c) override {
    return record("GetMemberChildren " + name(p) + " " + name(c));
  }
  HRESULT Erase(BSTR f) override { return record("Erase " + text(f)); }
  HRESULT DesignateParameter(ICoCADMember* m, BSTR n) override {
    return record("DesignateParameter " + name(m) + " " + text(n));
  }
  HRESULT Save(ICoCADMember* m) override { return record("Save " + name(m)); }
  HRESULT CreateParameter(ICoCADMember* m, BSTR n) override {
    return record("CreateParameter " + name(m) + " " + text(n));
  }
  HRESULT SetParameterValue(ICoCADMember* m, BSTR n, BSTR v) override {
    return record("SetParameterValue " + name(m) + " " + text(n) + " " + text(v));
  }

 private:
  // S_OK is returned so the test can also see that the result came back through the slot.
  HRESULT record(std::string call) {
    calls.push_back(std::move(call));
    return S_OK;
  }
  // A null BSTR prints "(null)"; otherwise the length comes from SysStringLen, so Bstr(u"a.prt")
  // gives "a.prt".
  static std::string text(BSTR b) { return b ? common::toNarrow(std::u16string_view(b, SysStringLen(b))) : "(null)"; }
  // Compared by address: an object passed in the wrong position shows up under the wrong name, and
  // an unknown pointer shows up as "another object".
  std::string name(const void* object) const {
    if (object == member_) return "member";
    if (object == attributes_) return "attributes";
    if (object == children_) return "children";
    return object ? "another object" : "null";
  }

  const void* member_;
  const void* attributes_;
  const void* children_;
};

// Reads the table pointer stored at the start of the object, takes its index-th entry and calls it
// as Fn. The interface pointer is passed as the first explicit argument, where the operation
// expects it. Because the interface is dual, slots 0 to 6 hold IUnknown's three and IDispatch's
// four methods, so the operations begin at 7.
template <class Fn>
Fn slot(void* itf, int index) {
  return reinterpret_cast<Fn>((*reinterpret_cast<void***>(itf))[index]);
}

class GenericAdapterSlotsTest : public ::testing::Test {
 protected:
  // A slot index, a call that reaches that slot with known arguments, and the single entry that
  // call must leave in calls.
  struct Row {
    int slot;
    std::function<HRESULT(void* itf, int slot)> call;  // through the raw slot
    std::string reached;
  };

  // Every operation from slot 7 on, in slot order, called as a slot-binding client does.
  std::vector<Row> rows() {
    using None = HRESULT (*)(void*);
    using Long = HRESULT (*)(void*, LONG);
    using Text = HRESULT (*)(void*, BSTR);
    using TextObject = HRESULT (*)(void*, BSTR, void*);
    using Object = HRESULT (*)(void*, void*);
    using TwoObjects = HRESULT (*)(void*, void*, void*);
    using ObjectText = HRESULT (*)(void*, void*, BSTR);
    using ObjectTwoTexts = HRESULT (*)(void*, void*, BSTR, BSTR);
    using LongText = HRESULT (*)(void*, LONG, BSTR);
    // Raw addresses captured into the lambdas; the fixture keeps the objects alive for the whole
    // test.
    void* m = member_.get();
    void* a = attributes_.get();
    void* c = children_.get();
    // Shared by every slot that takes no arguments.
    const auto none = [](void* i, int s) { return slot<None>(i, s)(i); };
    // The Bstr temporaries live until the end of the full expression, so each string is still
    // valid during the call. Distinct values such as 7 and "a.prt" show up in the expected text,
    // which shows that each argument arrived.
    return {
        {7, none, "InitCADSystems"},
        {8, [](void* i, int s) { return slot<Long>(i, s)(i, 7); }, "InitCADSystem 7"},
        {9, [this, m](void* i, int s) { return slot<TextObject>(i, s)(i, file_.get(), m); }, "Open a.prt member"},
        {10, [this](void* i, int s) { return slot<Text>(i, s)(i, file_.get()); }, "Close a.prt"},
        {11, [this, a](void* i, int s) { return slot<TextObject>(i, s)(i, file_.get(), a); },
         "GetAttributes a.prt attributes"},
        {12, none, "Exit"},
        {13, none, "Reserved13"},
        {14, none, "Restart"},
        {15, none, "Reserved15"},
        {16, none, "Reserved16"},
        {17, [](void* i, int s) { return slot<Text>(i, s)(i, Bstr(u"/lp").get()); }, "SetLoadPoint /lp"},
        {18, none, "Reserved18"},
        {19, none, "Reserved19"},
        {20, none, "Reserved20"},
        {21, [](void* i, int s) { return slot<LongText>(i, s)(i, 7, Bstr(u"/s.ini").get()); }, "SetStartFile 7 /s.ini"},
        {22, [m](void* i, int s) { return slot<Object>(i, s)(i, m); }, "OpenMember member"},
        {23, [m, c](void* i, int s) { return slot<TwoObjects>(i, s)(i, m, c); }, "GetMemberChildren member children"},
        {24, [this](void* i, int s) { return slot<Text>(i, s)(i, file_.get()); }, "Erase a.prt"},
        {25, [m](void* i, int s) { return slot<ObjectText>(i, s)(i, m, Bstr(u"MATERIAL").get()); },
         "DesignateParameter member MATERIAL"},
        {26, [m](void* i, int s) { return slot<Object>(i, s)(i, m); }, "Save member"},
        {27, [m](void* i, int s) { return slot<ObjectText>(i, s)(i, m, Bstr(u"COLOR").get()); },
         "CreateParameter member COLOR"},
        {28, [m](void* i, int s) { return slot<ObjectTwoTexts>(i, s)(i, m, Bstr(u"COLOR").get(), Bstr(u"red").get()); },
         "SetParameterValue member COLOR red"},
    };
  }

  // The text before the first space: "Open a.prt member" gives "Open". With no space, find returns
  // npos and the whole text is kept, so "Exit" gives "Exit".
  static std::string operationOf(const std::string& reached) { return reached.substr(0, reached.find(' ')); }

  // The adapter is given these same objects, so the pointers the rows pass are recognised by name.
  ComPtr<ICoCADMember> member_{automation::make<karvo::objects::CoCADMember>().get()};
  ComPtr<ICoAttributeList> attributes_{automation::make<karvo::objects::CoAttributeList>().get()};
  ComPtr<ICoCADMemberList> children_{automation::make<karvo::objects::CoCADMemberList>().get()};
  // The file name passed to every operation that takes a file, which is why "a.prt" appears in the
  // expected entries.
  Bstr file_{u"a.prt"};
};

TEST_F(GenericAdapterSlotsTest, EachOperationSitsInItsSlot) {
  auto adapter = automation::make<RecordingGenericAdapter>(member_.get(), attributes_.get(), children_.get());
  // The pointer whose table slot() reads.
  IGenericCADAdapter* itf = adapter.get();
  for (const Row& row : rows()) {
    // Without clearing, entries from earlier rows would pile up and the single-entry check would
    // fail.
    adapter->calls.clear();
    EXPECT_EQ(row.call(itf, row.slot), S_OK) << "slot " << row.slot;
    EXPECT_EQ(adapter->calls, std::vector<std::string>{row.reached}) << "slot " << row.slot;
  }
}

TEST_F(GenericAdapterSlotsTest, DescriptionNumbersTheOperationsInSlotOrder) {
  const automation::InterfaceEntry* entry = automation::findInterface(IGenericCADAdapter::iid);
  ASSERT_NE(entry, nullptr);
  // Both ids are compared as exact strings.
  EXPECT_EQ(automation::toString(entry->info.iid), "{AEDE4A47-4D27-43B6-AFFE-51D43B45BFA9}");
  EXPECT_EQ(automation::toString(karvo::CLSID_GenericCADAdapter), "{3A21E3B5-E1C4-4E37-873F-2E0DFA27A24E}");
  EXPECT_TRUE(entry->info.dual());
  const std::vector<Row> expected = rows();
  // Equal sizes mean each of the 22 operations, from slot 7 through slot 28, has exactly one
  // described method.
  ASSERT_EQ(entry->info.methods.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entry->info.methods[i].name, operationOf(expected[i].reached)) << "slot " << expected[i].slot;
    // The DISPID follows the slot, so that a stub reached by number calls the operation
    // of that slot.
    EXPECT_EQ(entry->info.methods[i].number, static_cast<std::uint32_t>(expected[i].slot - 6)) << expected[i].reached;
    // A stub has to exist for each number, or a call made by number would find nothing.
    EXPECT_NE(entry->findStub(entry->info.methods[i].number), nullptr) << expected[i].reached;
  }
}

}  // namespace
