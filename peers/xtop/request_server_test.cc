// The kit connection of the real xtop.exe: it announces itself, answers, and
// ends when the connection closes or breaks the protocol.
#include "peers/xtop/request_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "peers/xtop/xtop_process_testing.h"
#include "platform/system/process.h"
#include "platform/toolkit/frame_channel.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/messages.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace xtop::testing {
namespace {

using ::testing::HasSubstr;
using toolkit::testing::readFile;
using toolkit::testing::TempDir;
namespace w = toolkit::wire;

class RequestServerTest : public ::testing::Test {
 protected:
  void SetUp() override { connect(); }

  // Starts xtop.exe with a connection to this test and reads its Hello.
  void connect() {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ours_ = ends[0];
    ktsys::LaunchRequest request;
    request.program = xtopPath();
    request.arguments = {"-g:no_graphics", "-i:rpc_input"};
    request.workingDirectory = dir_.path().string();
    request.environment = {std::string(toolkit::kKitDescriptorVariable) + "=3", "XTOP_CONFIG=" + config_};
    request.inheritedDescriptors = {{ends[1], 3}};
    ASSERT_FALSE(processes_.launch(request, pid_));
    ::close(ends[1]);
    channel_ = std::make_unique<w::FrameChannel>(ours_);
    w::Frame hello;
    ASSERT_EQ(channel_->read(hello, std::chrono::steady_clock::now() + std::chrono::seconds(10)),
              w::ReadStatus::kFrame);
    EXPECT_EQ(hello.id, w::Hello::kId);
  }

  void TearDown() override {
    if (ours_ >= 0) ::close(ours_);
    if (pid_ > 0 && !exitCode(std::chrono::seconds(5))) {
      processes_.kill(pid_);
      processes_.reap(pid_, true);
    }
  }

  // The exit code once the process has ended, within `limit`.
  std::optional<int> exitCode(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto code = processes_.reap(pid_, false)) {
        pid_ = 0;
        return code;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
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
  std::string config_ = dir_.write("xtop.conf", "").string();
  ktsys::ProcessControl& processes_ = ktsys::ProcessControl::platform();
  ktsys::ProcessId pid_ = 0;
  int ours_ = -1;
  std::unique_ptr<w::FrameChannel> channel_;
};

TEST_F(RequestServerTest, EndsWhenTheKitGoesAway) {
  ping();
  ::close(ours_);
  ours_ = -1;
  EXPECT_EQ(exitCode(std::chrono::seconds(10)), 0);
}

TEST_F(RequestServerTest, MalformedFramesCloseTheConnection) {
  struct Case {
    const char* what;
    std::string bytes;
  };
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
    ::close(ours_);
    ours_ = -1;
  }
}

class HangingServerTest : public RequestServerTest {
 protected:
  void SetUp() override {
    dir_.write("xtop.conf", "fault ProSessionStatusGet hang\n");
    RequestServerTest::SetUp();
  }
};

TEST_F(HangingServerTest, ProcessThatStopsAnsweringStillEndsWithItsKit) {
  w::Writer ping(w::Ping::kId);
  ASSERT_TRUE(channel_->write(ping.finish()));
  w::Frame reply;
  EXPECT_EQ(channel_->read(reply, std::chrono::steady_clock::now() + std::chrono::milliseconds(300)),
            w::ReadStatus::kTimedOut);
  ::close(ours_);
  ours_ = -1;
  EXPECT_TRUE(exitCode(std::chrono::seconds(10)).has_value());
}

class DelayingServerTest : public RequestServerTest {
 protected:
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
  w::Reader reader(reply.payload);
  std::int32_t status = -1;
  w::decode(reader, status);
  EXPECT_TRUE(reader.complete());
  EXPECT_EQ(status, toolkit::kOk);
  EXPECT_THAT(readFile(dir_.path() / "std.err"), HasSubstr("ProSessionStatusGet delayed by 600 ms"));
}

TEST(XtopWithoutWorkTest, NeitherTrailNorKitIsReported) {
  TempDir dir;
  EXPECT_EQ(runXtop(dir.path(), {"-g:no_graphics", "-x:unknown"}), 2);
  std::string errors = readFile(dir.path() / "std.err");
  EXPECT_THAT(errors, HasSubstr("nothing to do"));
  EXPECT_THAT(errors, HasSubstr("-x:unknown"));
}

TEST(XtopWithoutWorkTest, BadConfigurationStopsTheStart) {
  TempDir dir;
  auto config = dir.write("xtop.conf", "workspace\n");
  EXPECT_EQ(runXtop(dir.path(), {"trail.txt"}, {"XTOP_CONFIG=" + config.string()}), 2);
  EXPECT_THAT(readFile(dir.path() / "std.err"), HasSubstr("line 1"));
}

}  // namespace
}  // namespace xtop::testing
