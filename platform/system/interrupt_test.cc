#include "platform/system/interrupt.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <utility>

namespace ktsys {
namespace {

// Each case runs in a child process of its own (a death test): handlers and the noted
// request belong to the whole process. The child ends with 0 only when the first request
// was noted as expected and the program went on; a second request ends it with the
// status given to catchStopRequests.
constexpr int kAtOnce = 42;

TEST(InterruptTest, TheFirstRequestIsNotedAndTheProgramGoesOn) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          catchStopRequests(kAtOnce);
          if (stopRequest() != 0) _exit(1);
          raise(signal);
          _exit(stopRequest() == signal ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(InterruptTest, ASecondRequestEndsTheProcessAtOnce) {
  for (auto [first, second] : {std::pair{SIGINT, SIGINT}, std::pair{SIGINT, SIGTERM}, std::pair{SIGTERM, SIGINT}}) {
    SCOPED_TRACE(first);
    SCOPED_TRACE(second);
    EXPECT_EXIT(
        {
          catchStopRequests(kAtOnce);
          raise(first);
          raise(second);
          _exit(stopRequest() == first ? 0 : 2);
        },
        ::testing::ExitedWithCode(kAtOnce), "");
  }
}

}  // namespace
}  // namespace ktsys
