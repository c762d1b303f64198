// The kit connection of the real xtop.exe: it announces itself, answers, and
// ends when the connection closes or breaks the protocol.
#include "peers/xtop/request_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "peers/xtop/xtop_process_testing.h"
#include "platform/system/process.h"
#include "platform/toolkit/frame_channel.h"
#include "platform/toolkit/kit_link.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/messages.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace xtop::testing {
namespace {

using ::testing::HasSubstr;
using toolkit::testing::readFile;
using toolkit::testing::TempDir;
namespace w = toolkit::wire;

// Each test starts the real xtop.exe through a KitLink, as the kit does, with an empty config file
// in dir_. Subclasses rewrite that config before calling SetUp so the launched process reads their
// faults.
class RequestServerTest : public ::testing::Test {
 protected:
  void SetUp() override { connect(); }

  // Starts xtop.exe with a link to this test, as the kit does, and reads its Hello.
  void connect() {
    ktsys::SystemError error;
    std::unique_ptr<toolkit::KitLink> link = toolkit::openKitLink(error);
    ASSERT_TRUE(link) << error.message;
    ktsys::LaunchRequest request;
    request.program = xtopPath();
    request.arguments = {"-g:no_graphics", "-i:rpc_input"};
    request.workingDirectory = dir_.path().string();
    request.environment = {"XTOP_CONFIG=" + config_};
    // launch yields a false value on success, which is why the assertion is ASSERT_FALSE.
    ASSERT_FALSE(link->launch(processes_, request, pid_));
    // accept waits up to ten seconds for the connection and gives up early if the process exits.
    kit_ = link->accept(std::chrono::steady_clock::now() + std::chrono::seconds(10),
                        [this] { return processes_.isRunning(pid_); });
    ASSERT_TRUE(kit_);
    channel_ = std::make_unique<w::FrameChannel>(*kit_);
    w::Frame hello;
    ASSERT_EQ(channel_->read(hello, std::chrono::steady_clock::now() + std::chrono::seconds(10)),
              w::ReadStatus::kFrame);
    EXPECT_EQ(hello.id, w::Hello::kId);
  }

  void TearDown() override {
    hangUp();
    // If the process has not ended within five seconds of the hang-up, it is killed and reaped so
    // that no process outlives the test.
    if (pid_ > 0 && !exitCode(std::chrono::seconds(5))) {
      processes_.kill(pid_);
      processes_.reap(pid_, true);
    }
  }

  // The exit code once the process has ended, within `limit`.
  std::optional<int> exitCode(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      // reap with false does not block. Setting pid_ to 0 marks the process as ended for TearDown
      // and for the reconnect in the malformed-frame test.
      if (auto code = processes_.reap(pid_, false)) {
        pid_ = 0;
        return code;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  // Closes the test's end, as a kit that goes away.
  void hangUp() {
    channel_.reset();
    kit_.reset();
  }

  // True when the connection is closed from the other end.
  bool closedByPeer() {
    w::Frame frame;
    return channel_->read(frame, std::chrono::steady_clock::now() + std::chrono::seconds(10)) ==
           w::ReadStatus::kClosed;
  }

  void ping() {
    w::Writer ping(w::Ping::kId);
    ASSERT_TRUE(channel_->write(ping.finish()));
    w::Frame reply;
    ASSERT_EQ(channel_->read(reply), w::ReadStatus::kFrame);
    EXPECT_EQ(reply.id, w::Ping::kId);
  }

  TempDir dir_;
  // config_ is initialised from dir_, so dir_ must stay declared before it.
  std::string config_ = dir_.write("xtop.conf", "").string();
  ktsys::ProcessControl& processes_ = ktsys::ProcessControl::platform();
  ktsys::ProcessId pid_ = 0;
  std::unique_ptr<toolkit::Connection> kit_;
  std::unique_ptr<w::FrameChannel> channel_;  // frames over kit_
};

// A plain hang-up after a successful ping must end the process with exit code 0.
TEST_F(RequestServerTest, EndsWhenTheKitGoesAway) {
  ping();
  hangUp();
  EXPECT_EQ(exitCode(std::chrono::seconds(10)), 0);
}

// Each case first proves the process healthy with a ping, then sends the bad bytes. The process
// must then close the connection, exit with 1 and write "malformed" to std.err. A new process is
// started for each case after the first.
TEST_F(RequestServerTest, MalformedFramesCloseTheConnection) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Two cases start from a valid encoded Ping and change it: one overwrites a byte, and the other
  // appends a byte.
  std::string wrongVersion = w::Writer(w::Ping::kId).finish();
  wrongVersion[4] = 9;
  std::string trailing = w::Writer(w::Ping::kId).finish() + "x";
  trailing[0] = static_cast<char>(trailing[0] + 1);  // a Ping with a stray byte
  const Case cases[] = {
      {"frame beyond the size limit", std::string("\xff\xff\xff\x7f\x01\x01\x00", 7)},
      {"foreign version", wrongVersion},
      {"unknown message", w::Writer(999).finish()},
      {"request with a stray byte", trailing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (pid_ == 0) connect();
    ping();
    ASSERT_TRUE(channel_->write(c.bytes));
    EXPECT_TRUE(closedByPeer());
    EXPECT_EQ(exitCode(std::chrono::seconds(10)), 1);
    EXPECT_THAT(readFile(dir_.path() / "std.err"), HasSubstr("malformed"));
    hangUp();
  }
}

// The fault makes Session::ping, which checks ProSessionStatusGet, never answer the ping.
class HangingServerTest : public RequestServerTest {
 protected:
  void SetUp() override {
    dir_.write("xtop.conf", "fault ProSessionStatusGet hang\n");
    RequestServerTest::SetUp();
  }
};

// The ping gets no reply within 300 ms. The process must still end once the test hangs up,
// whatever its exit code.
TEST_F(HangingServerTest, ProcessThatStopsAnsweringStillEndsWithItsKit) {
  w::Writer ping(w::Ping::kId);
  ASSERT_TRUE(channel_->write(ping.finish()));
  w::Frame reply;
  EXPECT_EQ(channel_->read(reply, std::chrono::steady_clock::now() + std::chrono::milliseconds(300)),
            w::ReadStatus::kTimedOut);
  hangUp();
  EXPECT_TRUE(exitCode(std::chrono::seconds(10)).has_value());
}

class DelayingServerTest : public RequestServerTest {
 protected:
  // With a 600 ms delay, no reply may arrive within a quarter of it (150 ms). The reply must
  // arrive within ten seconds and no sooner than 600 ms after sending.
  static constexpr auto kDelay = std::chrono::milliseconds(600);
  void SetUp() override {
    dir_.write("xtop.conf", "fault ProSessionStatusGet delay " + std::to_string(kDelay.count()) + "\n");
    RequestServerTest::SetUp();
  }
};

TEST_F(DelayingServerTest, AnswersLateButAnswers) {
  auto sent = std::chrono::steady_clock::now();
  w::Writer ping(w::Ping::kId);
  ASSERT_TRUE(channel_->write(ping.finish()));
  w::Frame reply;
  EXPECT_EQ(channel_->read(reply, sent + kDelay / 4), w::ReadStatus::kTimedOut);
  ASSERT_EQ(channel_->read(reply, sent + std::chrono::seconds(10)), w::ReadStatus::kFrame);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, kDelay);
  EXPECT_EQ(reply.id, w::Ping::kId);
  // The reply payload must hold exactly the int32 status and nothing more, since a Ping's answer
  // is empty.
  w::Reader reader(reply.payload);
  std::int32_t status = -1;
  w::decode(reader, status);
  EXPECT_TRUE(reader.complete());
  EXPECT_EQ(status, toolkit::kOk);
  EXPECT_THAT(readFile(dir_.path() / "std.err"), HasSubstr("ProSessionStatusGet delayed by 600 ms"));
}

// Started with an unknown mode and no trail, xtop exits with 2 and names the unknown argument in
// std.err.
TEST(XtopWithoutWorkTest, NeitherTrailNorKitIsReported) {
  TempDir dir;
  EXPECT_EQ(runXtop(dir.path(), {"-g:no_graphics", "-x:unknown"}), 2);
  std::string errors = readFile(dir.path() / "std.err");
  EXPECT_THAT(errors, HasSubstr("nothing to do"));
  EXPECT_THAT(errors, HasSubstr("-x:unknown"));
}

// The link variables point nowhere, so the start fails with 2. The secret, made of
// kKitSecretLength copies of '7', must not appear in std.err.
TEST(XtopWithoutWorkTest, ALinkThatLeadsNowhereIsReportedWithoutItsSecret) {
  // Each platform reads its own variables: a descriptor that is none, an
  // address off the loopback interface.
  TempDir dir;
  const std::string secret(toolkit::kKitSecretLength, '7');
  EXPECT_EQ(runXtop(dir.path(), {"-g:no_graphics", "-i:rpc_input"},
                    {std::string(toolkit::kKitDescriptorVariable) + "=abc",
                     std::string(toolkit::kKitAddressVariable) + "=10.0.0.1:4000",
                     std::string(toolkit::kKitSecretVariable) + "=" + secret}),
            2);
  std::string errors = readFile(dir.path() / "std.err");
  EXPECT_THAT(errors, HasSubstr("cannot reach the kit"));
  EXPECT_THAT(errors, ::testing::Not(HasSubstr(secret)));
}

TEST(XtopWithoutWorkTest, BadConfigurationStopsTheStart) {
  TempDir dir;
  auto config = dir.write("xtop.conf", "workspace\n");
  EXPECT_EQ(runXtop(dir.path(), {"trail.txt"}, {"XTOP_CONFIG=" + config.string()}), 2);
  EXPECT_THAT(readFile(dir.path() / "std.err"), HasSubstr("line 1"));
}

}  // namespace
}  // namespace xtop::testing
