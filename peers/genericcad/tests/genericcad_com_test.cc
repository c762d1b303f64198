// The generic adapter's server on the platform's COM: registered with its own type
// library by its switch, called through the vtable across processes, and clear about a
// specific adapter that is not registered; it ends by itself after its last object.
#include <gtest/gtest.h>

#include <chrono>

#include "karvo/interfaces/generic_cad_adapter.h"
#include "karvo/interfaces/objects/co_cad_member.h"
#include "karvo/interfaces/tests/registered_server_test.h"
#include "platform/automation/activation.h"
#include "platform/automation/object.h"

namespace {

using automation::Bstr;
using automation::ComPtr;

// The specific adapter itself is not registered here.
class GenericCadComTest : public karvo::testing::RegisteredServerTest {
 protected:
  GenericCadComTest() : RegisteredServerTest("genericcad.exe") {}
};

TEST_F(GenericCadComTest, CallsCrossAndAMissingSpecificAdapterIsAClearError) {
  ComPtr<IGenericCADAdapter> adapter;
  ASSERT_EQ(CoCreateInstance(karvo::CLSID_GenericCADAdapter, nullptr, CLSCTX_LOCAL_SERVER, IGenericCADAdapter::iid,
                             adapter.putVoid()),
            S_OK);
  EXPECT_EQ(adapter->InitCADSystems(), S_OK);
  EXPECT_EQ(adapter->InitCADSystem(3), E_INVALIDARG);  // the one CAD system it serves is 7
  const Bstr loadPoint(u"C:\\cad");
  EXPECT_EQ(adapter->SetLoadPoint(loadPoint.get()), S_OK);
  // The activation's own error, as the platform gives it for a program identifier that
  // names no class.
  CLSID unused;
  const HRESULT notRegistered = CLSIDFromProgID(L"SpecificCADAdapter.ProEngineer", &unused);
  ASSERT_TRUE(FAILED(notRegistered));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(adapter->InitCADSystem(7), notRegistered);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  // A member of this process passed in: the call fails, as no specific adapter runs.
  auto member = automation::make<karvo::objects::CoCADMember>();
  const Bstr file(u"C:\\models\\bolt.prt");
  EXPECT_TRUE(FAILED(adapter->Open(file.get(), member.get())));
}

}  // namespace
