// One peer that misbehaves costs its own calls or its own connection, never the service
// of the others: each case runs a real process that misbehaves against the test peer
// server, and a well-behaved client is served at once after (or while) it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/automation/activation.h"
#include "platform/automation/apartment.h"
#include "platform/automation/object.h"
#include "platform/automation/runtime_settings.h"
#include "platform/automation/socket.h"
#include "platform/automation/tests/sandbox.h"
#include "platform/automation/tests/test_peer_interface.h"

namespace {

using automation::Bstr;
using automation::ComPtr;
using automation::testing::binary;
using automation::testing::Child;
using automation::testing::Sandbox;
using automation::testing::ScopedEnv;

constexpr int kServedWithinMs = 5000;
constexpr int kHostileLimitMs = 60000;

// CPU time the process has used so far, in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

class HostilePeerTest : public ::testing::Test {
 protected:
  // Starts the test peer server with extra arguments.
  void start(const std::string& arguments = "") {
    sandbox_.registerServer(automation::toString(CLSID_TestPeer),
                            "\"" + binary("automation_test_peer") + "\" " + arguments);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestPeer, nullptr, CLSCTX_LOCAL_SERVER, ITestPeer::iid, peer_.putVoid()), S_OK);
  }
  void TearDown() override {
    peer_.reset();
    CoUninitialize();
  }

  std::string link() const { return automation::classLinkPath(sandbox_.runtimeDir(), CLSID_TestPeer); }

  std::unique_ptr<Child> hostile(const std::string& mode, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv{binary("automation_hostile_peer"), mode, link()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<Child>(argv);
  }

  // A client that has nothing to do with the hostile one, in a process of its own, is
  // served in time; so is this one.
  void expectOthersServed() {
    Child other({binary("automation_test_client"), "echo"});
    EXPECT_EQ(other.readLine(kServedWithinMs), "hello");
    Bstr out;
    ASSERT_EQ(peer_->Echo(Bstr(u"still here").get(), out.out()), S_OK);
    EXPECT_EQ(out.str(), u"still here");
  }

  ScopedEnv connectLimit_{"AUTOMATION_CONNECT_TIMEOUT_MS", "500"};
  Sandbox sandbox_;
  ComPtr<ITestPeer> peer_;
};

// Answers a Ping by calling the server back one level less deep, so that its own calls
// nest in the server as deep as asked.
class CallBackDeeper final : public automation::Implements<IPeerCallback> {
 public:
  explicit CallBackDeeper(ITestPeer* peer) : peer_(peer) {}
  HRESULT Ping(LONG depth, LONG* result) override {
    LONG deeper = 0;
    if (depth > 0)
      if (const HRESULT hr = peer_->CallBack(this, depth - 1, &deeper); FAILED(hr)) return hr;
    *result = depth + deeper;
    return S_OK;
  }

 private:
  ITestPeer* peer_;
};

TEST_F(HostilePeerTest, PeerHeldAtItsNestingLimitCostsOnlyItsOwnCalls) {
  start();
  auto peer = hostile("recurse", {"5000"});
  // Its calls are running in the server up to the limit; the next one was refused.
  ASSERT_EQ(peer->readLine(kHostileLimitMs), "rejected " + std::to_string(automation::kMaxNestedCallsPerCaller + 1));
  // While it holds the server there, the others are served, their nested calls too, up
  // to their own limit.
  expectOthersServed();
  const auto callback = automation::make<CallBackDeeper>(peer_.get());
  const struct {
    LONG depth;  // the server runs depth + 1 calls of this client, one inside the other
    HRESULT expected;
  } cases[] = {{automation::kMaxNestedCallsPerCaller - 1, S_OK},
               {automation::kMaxNestedCallsPerCaller, RPC_E_CALL_REJECTED}};
  for (const auto& c : cases) {
    LONG result = -1;
    EXPECT_EQ(peer_->CallBack(callback.get(), c.depth, &result), c.expected) << c.depth;
    if (c.expected == S_OK) {
      EXPECT_EQ(result, c.depth * (c.depth + 1) / 2);
    }
  }
  // When it goes, the server unwinds its calls and goes on.
  peer->kill();
  expectOthersServed();
}

TEST_F(HostilePeerTest, CallsOfAllCallersTogetherNestNoDeeperThanTheThreadBound) {
  start();
  // Enough connections, each held at its own limit, to reach the bound and pass it.
  constexpr int perCaller = automation::kMaxNestedCallsPerCaller;
  constexpr int connections = automation::kMaxNestedCallsOnThread / perCaller + 1;
  auto peer = hostile("recurse", {"5000", std::to_string(connections)});
  std::string expected = "rejected";
  for (int i = 0, room = automation::kMaxNestedCallsOnThread; i < connections; ++i) {
    const int taken = std::min(perCaller, room);
    room -= taken;
    expected += " " + std::to_string(taken + 1);  // the call after those taken is refused
  }
  ASSERT_EQ(peer->readLine(kHostileLimitMs), expected);
  Bstr out;
  EXPECT_EQ(peer_->Echo(Bstr(u"refused").get(), out.out()), RPC_E_CALL_REJECTED);
  // The server stood that deep and serves again once the peer has gone.
  peer->kill();
  expectOthersServed();
}

TEST_F(HostilePeerTest, PeerThatReadsNoRepliesLosesItsConnectionOnly) {
  start();
  auto peer = hostile("flood", {"200", "200000"});
  expectOthersServed();
  EXPECT_EQ(peer->readLine(kHostileLimitMs), "closed");
  expectOthersServed();
}

TEST_F(HostilePeerTest, FramesThatArriveWhileAReplyWaitsAreServed) {
  start();
  EXPECT_EQ(hostile("late-reader", {"4000000"})->readLine(kHostileLimitMs), "both");
  expectOthersServed();
}

TEST_F(HostilePeerTest, EndpointThatTakesNoConnectionFailsThatCallOnly) {
  start();
  auto peer = hostile("stall-connect");
  expectOthersServed();
  char expected[32];
  std::snprintf(expected, sizeof expected, "answered %08X", static_cast<unsigned>(RPC_S_SERVER_UNAVAILABLE));
  EXPECT_EQ(peer->readLine(kHostileLimitMs), expected);
  expectOthersServed();
}

TEST_F(HostilePeerTest, ObjectsOfOthersCannotBeReachedByGuessing) {
  start();
  // This test holds a test peer object the hostile peer was never handed.
  EXPECT_EQ(hostile("guess", {"1000"})->readLine(kHostileLimitMs), "reached 0");
  expectOthersServed();
}

TEST_F(HostilePeerTest, ReadBufferGrownByALargeFrameShrinksBack) {
  start();
  LONG before = 0, after = 0;
  ASSERT_EQ(peer_->HeapInUse(&before), S_OK);
  const std::u16string large(6'000'000, u'x');
  Bstr echoed;
  ASSERT_EQ(peer_->Echo(Bstr(large).get(), echoed.out()), S_OK);
  EXPECT_EQ(echoed.str().size(), large.size());
  ASSERT_EQ(peer_->HeapInUse(&after), S_OK);
  EXPECT_LT(after, before + 1'000'000) << "the 12 MB frame is still held";
}

TEST_F(HostilePeerTest, ServerOutOfDescriptorsBacksOffAndRecovers) {
  start("-max-fds 32");
  LONG pid = 0;
  ASSERT_EQ(peer_->ProcessId(&pid), S_OK);
  std::vector<int> connections;
  for (int i = 0; i < 60; ++i) {
    HRESULT hr;
    const int fd = automation::connectUnix(link(), hr);
    if (fd >= 0) connections.push_back(fd);
  }
  ASSERT_GT(connections.size(), 32u) << "the server's descriptors should run out";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long ticksBefore = cpuTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long spent = cpuTicks(pid) - ticksBefore;
  EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 4) << "the server spins while it cannot accept";
  Bstr out;
  EXPECT_EQ(peer_->Echo(Bstr(u"served").get(), out.out()), S_OK);
  for (int fd : connections) close(fd);
  expectOthersServed();  // it accepts again
}

}  // namespace
