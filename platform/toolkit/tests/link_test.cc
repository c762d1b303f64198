// The link between the kit and a CAD process, across real processes, on every
// platform: the CAD process reaches the kit with what the start gave it, frames
// cross both ways, and a start whose process ends or stays silent fails in time
// and leaves nothing running.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/system/environment.h"
#include "platform/system/process.h"
#include "platform/system/tests/scratch_directory.h"
#include "platform/toolkit/frame_channel.h"
#include "platform/toolkit/kit_link.h"
#include "platform/toolkit/launch_contract.h"
#include "platform/toolkit/messages.h"
#include "platform/toolkit/tests/link_peer.h"
#include "platform/toolkit/toolkit.h"

namespace toolkit::testing {
namespace {

namespace w = wire;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string binPath(const std::string& name) {
  const char* bin = std::getenv("KT_BIN_DIR");
  return std::string(bin ? bin : ".") + "/" + name + KT_EXECUTABLE_SUFFIX;
}

class LinkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    connection_.reset();
    if (pid_ != 0 && !processes_.waitForEnd(pid_, 10s)) processes_.kill(pid_);
    if (pid_ != 0) processes_.reap(pid_, true);
  }

  // Starts the peer in `mode` over a new link and takes its connection.
  void startPeer(const std::string& mode) {
    ktsys::SystemError error;
    std::unique_ptr<KitLink> link = openKitLink(error);
    ASSERT_TRUE(link) << error.message;
    ktsys::LaunchRequest request;
    request.program = binPath("kt_link_peer");
    request.arguments = {mode};
    ASSERT_FALSE(link->launch(processes_, request, pid_));
    connection_ = link->accept(Clock::now() + 10s, [&] { return processes_.isRunning(pid_); });
    ASSERT_TRUE(connection_);
  }

  ktsys::ProcessControl& processes_ = ktsys::ProcessControl::platform();
  ktsys::ProcessId pid_ = 0;
  std::unique_ptr<Connection> connection_;
};

TEST_F(LinkTest, CadProcessReachesTheKitAndFramesCrossBothWays) {
  startPeer("echo");
  w::FrameChannel channel(*connection_);
  w::Frame frame;
  ASSERT_EQ(channel.read(frame, Clock::now() + 10s), w::ReadStatus::kFrame);
  ASSERT_EQ(frame.id, w::Hello::kId);
  w::Reader reader(frame.payload);
  w::Hello::Request hello;
  w::decode(reader, hello);
  EXPECT_TRUE(reader.complete());
  EXPECT_EQ(static_cast<ktsys::ProcessId>(hello.processId), pid_);  // the process that was started
  ASSERT_EQ(channel.read(frame, Clock::now() + 10s), w::ReadStatus::kFrame);
  EXPECT_EQ(frame.id, kLeftVariablesId);
  EXPECT_EQ(frame.payload, "") << "the CAD process kept the link's variables";

  // Frames below and far above what one read takes, up to near the limit, so
  // that both ends read and write in pieces.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100'000}, std::size_t{3u << 20}}) {
    SCOPED_TRACE(size);
    w::Writer writer(w::Ping::kId);
    for (std::size_t i = 0; i < size; ++i) writer.putU8(static_cast<std::uint8_t>(i * 7 + i / 251));
    const std::string sent = writer.finish();
    ASSERT_TRUE(channel.write(sent));
    ASSERT_EQ(channel.read(frame, Clock::now() + 20s), w::ReadStatus::kFrame);
    EXPECT_EQ(frame.id, w::Ping::kId);
    EXPECT_TRUE(frame.payload == std::string_view(sent).substr(w::kHeaderSize));
  }

  // Closing the kit's end is what ends the CAD process.
  connection_->close();
  ASSERT_TRUE(processes_.waitForEnd(pid_, 10s));
  EXPECT_EQ(processes_.reap(pid_, true), 0);
  pid_ = 0;
}

TEST_F(LinkTest, ClosedByTheCadProcessReadsAsClosed) {
  startPeer("echo");
  w::FrameChannel channel(*connection_);
  w::Frame frame;
  ASSERT_EQ(channel.read(frame, Clock::now() + 10s), w::ReadStatus::kFrame);
  processes_.kill(pid_);
  ASSERT_TRUE(processes_.waitForEnd(pid_, 10s));
  // What was sent before the end may still be read; then the close shows.
  w::ReadStatus status;
  do {
    status = channel.read(frame, Clock::now() + 10s);
  } while (status == w::ReadStatus::kFrame);
  EXPECT_EQ(status, w::ReadStatus::kClosed);
}

// The kit's start over the link: a program that ends, or never reaches the
// kit, fails the start in time and is not left running.
class LinkStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ktsys::setEnvironmentVariable(kMessageExecutableVariable, binPath("kt_link_peer")));
  }
  void TearDown() override { ktsys::removeEnvironmentVariable(kMessageExecutableVariable); }

  ktsys::testing::ScratchDirectory dir_{"kt_link_start_"};
  std::unique_ptr<ProcessToolkit> kit_ = makeProcessToolkit();
};

TEST_F(LinkStartTest, ProcessThatEndsOrStaysSilentFailsTheStartInTime) {
  const std::filesystem::path pidFile = dir_.path() / "silent.pid";
  struct Case {
    const char* what;
    std::string arguments;
    std::chrono::milliseconds readyTimeout;
    std::chrono::milliseconds atLeast;  // how long the start must wait before it gives up
    std::chrono::milliseconds atMost;
  };
  const Case cases[] = {
      // Long before its deadline: the process has ended.
      {"program that ends", " exit", 30s, 0ms, 10s},
      {"program that never connects", " silent \"" + pidFile.string() + "\"", 500ms, 500ms, 10s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProStartOptions options;
    options.readyTimeout = c.readyTimeout;
    const auto before = Clock::now();
    EXPECT_EQ(kit_->ProSessionStart("\"" + binPath("kt_link_peer") + "\"" + c.arguments, options),
              kStartFailed);
    const auto took = Clock::now() - before;
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.atMost);
    EXPECT_EQ(kit_->ProSessionStatusGet(), kCommError);
  }
  std::ifstream in(pidFile);
  ktsys::ProcessId silent = 0;
  ASSERT_TRUE(in >> silent) << "the silent program did not start";
  EXPECT_FALSE(ktsys::ProcessControl::platform().isRunning(silent));
}

}  // namespace
}  // namespace toolkit::testing
