// The watchdog on the platform's COM: registered by its switch, started by activation,
// and acting for the process that makes each call, which it learns from the platform,
// not from what the caller says; it ends by itself once nothing is held or watched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/text.h"
#include "karvo/interfaces/process_watchdog.h"
#include "karvo/interfaces/tests/registered_server_test.h"
#include "peers/watchdog/watchdog_class.h"
#include "platform/automation/activation.h"
#include "platform/automation/bstr.h"
#include "platform/system/process.h"

namespace {

using automation::Bstr;
using automation::ComPtr;

class WatchdogComTest : public karvo::testing::RegisteredServerTest {
 protected:
  WatchdogComTest() : RegisteredServerTest("watchdog.exe") {}
};

TEST_F(WatchdogComTest, CallsActForTheCallingProcess) {
  ComPtr<ISarnelProcessWatchdog> watchdog;
  ASSERT_EQ(CoCreateInstance(watchdog::CLSID_SarnelProcessWatchdog, nullptr, CLSCTX_LOCAL_SERVER,
                             ISarnelProcessWatchdog::iid, watchdog.putVoid()),
            S_OK);
  // Another executable's name is not this process's: refused.
  LONG handle = 0;
  const Bstr otherName(u"karvo.exe");
  EXPECT_EQ(watchdog->RegisterProcess(otherName.get(), &handle), E_INVALIDARG);
  EXPECT_EQ(handle, 0);

  const Bstr ownName(common::toUtf16(std::filesystem::path(ktsys::executablePath()).filename().string()));
  ASSERT_EQ(watchdog->RegisterProcess(ownName.get(), &handle), S_OK);
  EXPECT_GT(handle, 0);
  const Bstr child(u"xtop.exe"), operation(u"ProMdlRetrieve");
  EXPECT_EQ(watchdog->RegisterChildProcess(handle, child.get()), S_OK);
  LONG op = 0;
  ASSERT_EQ(watchdog->BeginOperation(handle, operation.get(), 60, 0, &op), S_OK);
  EXPECT_GT(op, 0);
  EXPECT_EQ(watchdog->EndOperation(handle, op), S_OK);
  EXPECT_EQ(watchdog->EndOperation(handle, op), E_INVALIDARG);  // ended already
  EXPECT_EQ(watchdog->UnregisterProcess(handle), S_OK);
  EXPECT_EQ(watchdog->BeginOperation(handle, operation.get(), 60, 0, &op), E_INVALIDARG);
}

}  // namespace
