// The member-object server on the platform's COM: registered by its own switch, started
// by activation, called through the vtable across processes (marshaled from the type
// library), and by a script through IDispatch; it ends by itself once its last object is
// released, and unregistering removes its classes and program identifiers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/co_attribute_list.h"
#include "karvo/interfaces/co_cad_member.h"
#include "karvo/interfaces/co_cad_member_list.h"
#include "karvo/interfaces/objects/co_cad_member.h"
#include "karvo/interfaces/tests/registered_server_test.h"
#include "platform/automation/activation.h"
#include "platform/automation/object.h"
#include "platform/automation/tests/server_process_testing.h"
#include "platform/system/tests/scratch_directory.h"

namespace {

using automation::Bstr;
using automation::ComPtr;
using automation::testing::besideTest;
using automation::testing::runToEnd;

class CadObjectsComTest : public karvo::testing::RegisteredServerTest {
 protected:
  CadObjectsComTest() : RegisteredServerTest("cadobjects.exe") {}
  void TearDown() override {
    RegisteredServerTest::TearDown();
    CLSID clsid;
    EXPECT_FALSE(SUCCEEDED(CLSIDFromProgID(L"CADObjects.CoCADMember", &clsid)));
  }

  template <class I>
  static ComPtr<I> create(const CLSID& clsid) {
    ComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, automation::iidOf<I>(), object.putVoid()), S_OK);
    return object;
  }
};

TEST_F(CadObjectsComTest, VtableCallsCrossProcessesWithTheirValues) {
  CLSID byName;
  ASSERT_EQ(CLSIDFromProgID(L"CADObjects.CoCADMember", &byName), S_OK);
  EXPECT_TRUE(byName == karvo::CLSID_CoCADMember);

  ComPtr<ICoCADMember> member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  ASSERT_TRUE(member);
  // Null and empty texts stay apart, and text outside ASCII crosses unchanged.
  const Bstr empty(u""), name(u"Zürich \u2713 \U0001D11E");
  ASSERT_EQ(member->SetName(name.get()), S_OK);
  ASSERT_EQ(member->SetFilename(empty.get()), S_OK);
  ASSERT_EQ(member->SetDocNR(nullptr), S_OK);
  ASSERT_EQ(member->SetType(7), S_OK);
  Bstr gotName, gotFile, gotDoc;
  LONG type = 0;
  EXPECT_EQ(member->GetName(gotName.out()), S_OK);
  EXPECT_EQ(member->GetFilename(gotFile.out()), S_OK);
  EXPECT_EQ(member->GetDocNR(gotDoc.out()), S_OK);
  EXPECT_EQ(member->GetType(&type), S_OK);
  EXPECT_EQ(gotName.view(), name.view());
  EXPECT_FALSE(gotFile.isNull());
  EXPECT_TRUE(gotFile.view().empty());
  EXPECT_TRUE(gotDoc.isNull());
  EXPECT_EQ(type, 7);

  ComPtr<ICoAttributeList> attributes = create<ICoAttributeList>(karvo::CLSID_CoAttributeList);
  ASSERT_TRUE(attributes);
  const Bstr mass(u"MASS"), value(u"1.5");
  ASSERT_EQ(attributes->Append(mass.get(), value.get(), 2), S_OK);
  Bstr gotValue;
  LONG kind = 0;
  EXPECT_EQ(attributes->GetValueAt(0, gotValue.out(), &kind), S_OK);
  EXPECT_EQ(gotValue.view(), u"1.5");
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(attributes->GetValueAt(1, gotValue.out(), &kind), E_INVALIDARG);

  // A list in the server copies from, and into, members of this process: the server
  // calls back into them while this client waits.
  ComPtr<ICoCADMemberList> list = create<ICoCADMemberList>(karvo::CLSID_CoCADMemberList);
  ASSERT_TRUE(list);
  auto local = automation::make<karvo::objects::CoCADMember>();
  const Bstr localName(u"bracket");
  local->SetName(localName.get());
  ASSERT_EQ(list->Add(local.get()), S_OK);
  ASSERT_EQ(list->Add(member.get()), S_OK);
  auto copy = automation::make<karvo::objects::CoCADMember>();
  ASSERT_EQ(list->GetAt(1, copy.get()), S_OK);
  Bstr copied;
  copy->GetName(copied.out());
  EXPECT_EQ(copied.view(), name.view());
  LONG size = 0;
  EXPECT_EQ(list->Size(&size), S_OK);
  EXPECT_EQ(size, 2);
}

TEST_F(CadObjectsComTest, ScriptClientsCreateByProgramIdentifierAndReadOutValues) {
  ktsys::testing::ScratchDirectory scratch("cadobjects-script");
  const std::string output = (scratch.path() / "script.out").string();
  const char* systemRoot = std::getenv("SystemRoot");
  ASSERT_NE(systemRoot, nullptr);
  const std::string host = std::string(systemRoot) + "\\system32\\cscript.exe";
  ASSERT_EQ(runToEnd(host, {"//nologo", besideTest("member_objects.vbs")}, output), 0);
  const std::string printed = ktsys::testing::readFile(output);
  EXPECT_EQ(printed.find("FAILED"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" passed, 0 failed"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("\n0 passed"), std::string::npos) << printed;
}

}  // namespace
