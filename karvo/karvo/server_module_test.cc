#include "karvo/karvo/server_module.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/automation/activation.h"
#include "platform/automation/message_loop.h"

namespace karvo {
namespace {

using namespace std::chrono_literals;

class ServerModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }

  // True when the quit message arrives within the time.
  static bool quitWithin(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      automation::pumpApartment(10);
      if (quitPosted()) return true;
    }
    return false;
  }
  static bool quitPosted() {
    MSG message;
    // A posted quit is the only message here: post a marker after it and read both.
    PostThreadMessageA(GetCurrentThreadId(), 0x0400, 0, 0);
    const bool quit = !GetMessageA(&message, nullptr, 0, 0);
    if (quit) GetMessageA(&message, nullptr, 0, 0);  // the marker
    return quit;
  }
};

TEST_F(ServerModuleTest, EndsTheLoopOnlyAfterTheIdleTimeUnused) {
  ServerModule module(100ms);
  ASSERT_TRUE(module.startMonitor(GetCurrentThreadId()));
  module.lock();
  module.lock();
  module.unlock();
  EXPECT_FALSE(quitWithin(300ms)) << "a lock is still held";
  module.unlock();
  EXPECT_TRUE(quitWithin(2000ms));
}

TEST_F(ServerModuleTest, WithoutIdleTimeTheServerStays) {
  ServerModule module;  // the server's own: no idle time
  ASSERT_TRUE(module.startMonitor(GetCurrentThreadId()));
  module.lock();
  module.unlock();
  EXPECT_EQ(module.lockCount(), 0);
  EXPECT_FALSE(quitWithin(500ms));
}

}  // namespace
}  // namespace karvo
