// A write to a pipe whose reader has gone, with and without ignoreBrokenPipes. Each case
// runs in a child process of its own (a death test): the setting belongs to the whole
// process.
#include "platform/system/broken_pipe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Writes to a pipe without a reader; ends with 0 when the write failed with EPIPE.
void writeWithoutReader() {
  int ends[2];
  if (::pipe(ends) != 0) ::_exit(2);
  ::close(ends[0]);
  const bool refused = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
  ::_exit(refused ? 0 : 1);
}

TEST(BrokenPipeTest, TheWriteFailsInsteadOfEndingTheProcess) {
  EXPECT_EXIT(
      {
        ktsys::ignoreBrokenPipes();
        writeWithoutReader();
      },
      ::testing::ExitedWithCode(0), "");
  // Without it, the process ends there.
  EXPECT_EXIT(writeWithoutReader(), ::testing::KilledBySignal(SIGPIPE), "");
}

}  // namespace
