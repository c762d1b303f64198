// In-process pieces of the runtime: GUID text, BSTR, and the thread message loop.
#include <gtest/gtest.h>

#include <thread>

#include "platform/automation/activation.h"
#include "platform/automation/bstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/message_loop.h"
#include "platform/automation/tests/sandbox.h"

namespace {

TEST(RuntimeBasicsTest, GuidsParseAndPrintInRegistryForm) {
  // Lowercase input parses and prints in uppercase with braces, and the byte form round-trips.
  const auto g = automation::parseGuid("{abc2f049-8b6b-459a-8dc8-e12482f971aa}");
  ASSERT_TRUE(g);
  EXPECT_EQ(automation::toString(*g), "{ABC2F049-8B6B-459A-8DC8-E12482F971AA}");
  EXPECT_EQ(automation::fromBytes(automation::toBytes(*g).data()), *g);
  // Rejected in turn: empty text, one digit short, a non-hex digit, a wrong separator, and an
  // unclosed brace.
  for (const char* bad : {"", "{ABC2F049-8B6B-459A-8DC8-E12482F971A}", "ABC2F049-8B6B-459A-8DC8-E12482F971AZ",
                          "ABC2F049+8B6B-459A-8DC8-E12482F971AA", "{ABC2F049-8B6B-459A-8DC8-E12482F971AA"})
    EXPECT_FALSE(automation::parseGuid(bad)) << bad;
}

TEST(RuntimeBasicsTest, NullAndEmptyBstrDiffer) {
  // A null input gives a null BSTR, while u"" below gives a non-null one of length 0.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  automation::Bstr empty(u"");
  EXPECT_FALSE(empty.isNull());
  EXPECT_EQ(SysStringLen(empty.get()), 0u);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  const char16_t withNul[] = {u'a', 0, u'b'};
  automation::Bstr embedded = automation::Bstr::attach(SysAllocStringLen(withNul, 3));
  EXPECT_EQ(SysStringLen(embedded.get()), 3u);
  EXPECT_EQ(embedded.get()[3], 0);  // always terminated after its length
  automation::Bstr copy = embedded;
  EXPECT_EQ(copy.view(), embedded.view());
  // Copying allocates new storage with equal contents.
  EXPECT_NE(copy.get(), embedded.get());
}

TEST(RuntimeBasicsTest, QuitPostedFromAnotherThreadEndsTheLoop) {
  automation::testing::Sandbox sandbox;
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // The second CoInitialize on the thread gives S_FALSE and needs its own CoUninitialize, which
  // follows at once.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  const DWORD mainThread = GetCurrentThreadId();
  std::thread poster([mainThread] {
    // WM_QUIT makes GetMessageA return false, so the loop records only the user message 0x0400
    // with wParam 7.
    PostThreadMessageA(mainThread, 0x0400, 7, 9);
    PostThreadMessageA(mainThread, WM_QUIT, 0, 0);
  });
  MSG msg;
  std::vector<MSGID> seen;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    seen.push_back(msg.message);
    EXPECT_EQ(msg.wParam, 7u);
    DispatchMessageA(&msg);
  }
  poster.join();
  EXPECT_EQ(seen, std::vector<MSGID>{0x0400});
  PostQuitMessage(0);
  // A quit posted on this thread also ends the next GetMessageA.
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  CoUninitialize();
  EXPECT_FALSE(PostThreadMessageA(mainThread, WM_QUIT, 0, 0));  // no apartment any more
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
}

}  // namespace
