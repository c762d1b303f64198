/*
 * Tests the platform's ProcessControl against real child processes, mostly through /bin/sh
 * scripts. Each test gets a fresh temporary directory from SetUp, which TearDown removes. A test
 * launches a child, reads what it writes through a pipe until end of file, and then reaps it.
 * Reaping returns the exit code, or the negative number of the signal that ended the child. A
 * SystemError that tests false means the launch succeeded.
 */
#include "platform/system/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace ktsys {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

class ProcessControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern holds the created directory's name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kt_system_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  ProcessControl& control_ = ProcessControl::platform();
  std::string dir_;
};

TEST_F(ProcessControlTest, RunsInItsDirectoryWithEnvironmentAndDescriptors) {
  int fds[2];
  // Both ends are close-on-exec, so the child gets the write end only through
  // inheritedDescriptors, as descriptor 3.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  LaunchRequest request;
  request.program = "sh";  // found through PATH
  // Under sh -c, the word after the script becomes $0 ("sh") and the next becomes $1, so the
  // expected output proves "arg with blanks" arrived as one argument.
  request.arguments = {"-c", "pwd >&3; printf '%s|%s' \"$KT_A\" \"$1\" >&3; exit 7", "sh", "arg with blanks"};
  request.workingDirectory = dir_;
  // Only the first '=' ends the name, so the child sees KT_A as "value=with=equals".
  request.environment = {"KT_A=value=with=equals"};
  request.inheritedDescriptors = {{fds[1], 3}};
  ProcessId pid = 0;
  ASSERT_FALSE(control_.launch(request, pid));
  ::close(fds[1]);
  std::string out;
  char buf[256];
  // End of file comes only once the child has exited and the parent's copy of the write end is
  // closed.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // pwd ends its line with a newline; the printf format adds none.
  EXPECT_EQ(out, dir_ + "\nvalue=with=equals|arg with blanks");
  EXPECT_EQ(control_.reap(pid, true), 7);
  // The first reap consumed the child, so it is no longer known.
  EXPECT_EQ(control_.reap(pid, true), std::nullopt);  // already reaped
}

TEST_F(ProcessControlTest, HandsOverCrossedDescriptorsAndClosesTheRest) {
  int out[2], pipeFds[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  // Inherited by accident: not close-on-exec, above every target.
  const int stray[2] = {::fcntl(pipeFds[0], F_DUPFD, 40), ::fcntl(pipeFds[1], F_DUPFD, 40)};
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  // Swapping two descriptors: a naive order of dup2 calls would lose one of them.
  const int a = ::fcntl(out[1], F_DUPFD_CLOEXEC, 5), b = ::fcntl(out[1], F_DUPFD_CLOEXEC, 5);
  ASSERT_LT(b, 10) << "the shell names single-digit descriptors only";
  LaunchRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "echo x >&" + std::to_string(a) + " && echo y >&" + std::to_string(b) +
                                 " && ls /proc/self/fd | sort -n | tr '\\n' ' ' >&" + std::to_string(a)};
  // a and b trade numbers, and both are copies of out's write end, so x and y both reach out.
  request.inheritedDescriptors = {{b, a}, {a, b}};
  request.closeOtherDescriptors = true;
  ProcessId pid = 0;
  ASSERT_FALSE(control_.launch(request, pid));
  // Closes every parent copy of out's write end, so the read below can reach end of file.
  for (int fd : {out[1], a, b, stray[1]}) ::close(fd);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  EXPECT_EQ(control_.reap(pid, true), 0);
  EXPECT_THAT(text, ::testing::StartsWith("x\ny\n"));
  // The stray pipe's descriptors are gone; only the standard ones, the two handed over
  // and the one ls reads /proc with remain.
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(" " + std::to_string(stray[0]) + " ")));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(" " + std::to_string(stray[1]) + " ")));
  ::close(stray[0]);
}

TEST_F(ProcessControlTest, ReportsWhatCannotBeStarted) {
  ProcessId pid = 0;
  LaunchRequest missing;
  missing.program = dir_ + "/no-such-program";
  SystemError error = control_.launch(missing, pid);
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_THAT(error.message, ::testing::HasSubstr("no-such-program"));

  LaunchRequest badDirectory;
  badDirectory.program = "/bin/true";
  badDirectory.workingDirectory = dir_ + "/absent";
  EXPECT_TRUE(control_.launch(badDirectory, pid));
}

TEST_F(ProcessControlTest, FindsKillsAndReapsByName) {
  // A copy of sleep under a name no other process has.
  std::string exe = dir_ + "/kt-sleeper.exe";
  // The copy's name is used by no other process, so findByName sees only the two sleeps started
  // here.
  std::filesystem::copy_file("/bin/sleep", exe);
  LaunchRequest request;
  request.program = "/bin/sh";
  // $0 is the copy: one instance runs in the background and one in the foreground, making two
  // processes of that name.
  request.arguments = {"-c", "\"$0\" 60 & \"$0\" 60; wait", exe};
  // A group of its own lets killGroup reach both sleeps, not only sh.
  request.ownProcessGroup = true;
  ProcessId leader = 0;
  ASSERT_FALSE(control_.launch(request, leader));

  std::vector<ProcessId> found;
  // Polls for up to 500 × 10 ms = 5 s until both sleeps are found.
  for (int i = 0; i < 500 && found.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    found = control_.findByName("kt-sleeper.exe");
  }
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(control_.isRunning(found[0]));
  EXPECT_THAT(control_.findByName("kt-sleeper"), Not(Contains(found[0])));  // exact names only

  control_.killGroup(leader);
  // A kill reads back as -SIGKILL, that is -9.
  EXPECT_EQ(control_.reap(leader, true), -SIGKILL);
  for (int i = 0; i < 500 && !control_.findByName("kt-sleeper.exe").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_THAT(control_.findByName("kt-sleeper.exe"), ElementsAre());
}

TEST_F(ProcessControlTest, EndedChildIsNotRunningBeforeItIsReaped) {
  LaunchRequest request;
  request.program = "/bin/sleep";
  request.arguments = {"60"};
  ProcessId pid = 0;
  ASSERT_FALSE(control_.launch(request, pid));
  EXPECT_TRUE(control_.isRunning(pid));
  // With wait false, reap returns at once.
  EXPECT_EQ(control_.reap(pid, false), std::nullopt);  // still running
  control_.kill(pid);
  for (int i = 0; i < 500 && control_.isRunning(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(control_.isRunning(pid));  // a zombie now
  EXPECT_EQ(control_.reap(pid, true), -SIGKILL);
}

// The wait returns with the child's end, not at its limit, and leaves the status to reap.
TEST_F(ProcessControlTest, WaitForEndReturnsAtTheEndAndLeavesTheStatus) {
  LaunchRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "sleep 0.3; exit 3"};
  ProcessId pid = 0;
  ASSERT_FALSE(control_.launch(request, pid));
  // The 20 ms limit ends well before the script's 0.3 s sleep.
  EXPECT_FALSE(control_.waitForEnd(pid, std::chrono::milliseconds(20)));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(control_.waitForEnd(pid, std::chrono::minutes(2)));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::minutes(1)) << "woken by the end, not the limit";
  EXPECT_TRUE(control_.waitForEnd(pid, std::chrono::milliseconds(0))) << "still ended, still unreaped";
  EXPECT_EQ(control_.reap(pid, false), 3);
  // After the reap, pid names no known child, and waitForEnd reports it as ended.
  EXPECT_TRUE(control_.waitForEnd(pid, std::chrono::milliseconds(0))) << "no child of ours any more";
}

}  // namespace
}  // namespace ktsys
