// The default COMFactory: the member and list objects are made in this process (no
// server is started for them, even where one is registered), and an adapter class that
// no server offers makes the client's construction fail.
#include <gtest/gtest.h>

#include "platform/automation/activation.h"
#include "platform/automation/tests/sandbox.h"
#include "tambrel/client/cad_adapter_client_com.h"

namespace tambrel::client {
namespace {

using automation::ComPtr;

class COMFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.registerCadObjects();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    sandbox_.killServers();
    CoUninitialize();
  }

  automation::testing::Sandbox sandbox_;
};

TEST_F(COMFactoryTest, CreatesTheMemberAndListObjectsInThisProcess) {
  CADAdapterClientCOM::COMFactory factory;
  ComPtr<ICoCADMember> member;
  ComPtr<ICoCADMemberList> list;
  ComPtr<ICoAttributeList> attributes;
  ASSERT_EQ(factory.CreateMember(member.put()), S_OK);
  ASSERT_EQ(factory.CreateMemberList(list.put()), S_OK);
  ASSERT_EQ(factory.CreateAttributeList(attributes.put()), S_OK);

  // Working objects: a member added to the list comes back.
  ASSERT_EQ(member->SetDocNR(automation::Bstr(u"A-PRT").get()), S_OK);
  ASSERT_EQ(list->Add(member.get()), S_OK);
  LONG size = 0;
  ASSERT_EQ(list->Size(&size), S_OK);
  EXPECT_EQ(size, 1);
  ASSERT_EQ(attributes->Size(&size), S_OK);
  EXPECT_EQ(size, 0);
  ComPtr<ICoCADMember> copy;
  ASSERT_EQ(factory.CreateMember(copy.put()), S_OK);
  ASSERT_EQ(list->GetAt(0, copy.get()), S_OK);
  BSTR docNr = nullptr;
  ASSERT_EQ(copy->GetDocNR(&docNr), S_OK);
  EXPECT_EQ(automation::Bstr::attach(docNr).view(), u"A-PRT");
  EXPECT_TRUE(sandbox_.serverPids().empty()) << "no member-object server was started";
}

TEST_F(COMFactoryTest, AnAdapterNoServerOffersFailsConstruction) {
  CADAdapterClientCOM::COMFactory factory;
  ComPtr<IGenericCADAdapter> adapter;
  EXPECT_TRUE(FAILED(factory.CreateAdapter(adapter.put())));
  EXPECT_FALSE(adapter);
  try {
    CADAdapterClientCOM client;
    ADD_FAILURE() << "constructed without an adapter server";
  } catch (const ConstructionError& e) {
    EXPECT_EQ(e.Message(), "Error connecting to generic CAD adapter");
  }
}

}  // namespace
}  // namespace tambrel::client
