// What a peer sends cannot break a server for its other clients: truncated, oversized and
// nonsense frames, replies nobody asked for and releases of references it does not hold
// close that peer's connection only. Also: peers of other users are refused.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/automation/activation.h"
#include "platform/automation/runtime_settings.h"
#include "platform/automation/socket.h"
#include "platform/automation/tests/sandbox.h"
#include "platform/automation/tests/test_peer_interface.h"
#include "platform/automation/wire.h"

namespace {

using automation::Bstr;
using automation::ComPtr;
using automation::testing::binary;
using automation::testing::Sandbox;

// Writes `length` as four little-endian bytes, then the body. The length need not match the body:
// frame(100, ten bytes) sends 14 bytes that claim 100.
std::vector<std::uint8_t> frame(std::uint32_t length, std::vector<std::uint8_t> body) {
  std::vector<std::uint8_t> f;
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  for (auto b : body) f.push_back(b);
  return f;
}

// Declares exactly the body's size, so the frame is complete and only its contents can be wrong.
std::vector<std::uint8_t> whole(std::vector<std::uint8_t> body) {
  return frame(static_cast<std::uint32_t>(body.size()), std::move(body));
}

// True when the server closed the connection within two seconds.
bool closedByServer(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A timeout counts as not closed. Once the socket is readable, recv returning 0 (end of stream)
  // or an error means closed, but a byte of data means the server answered instead.
  if (poll(&p, 1, 2000) <= 0) return false;
  char c;
  return recv(fd, &c, 1, 0) <= 0;
}

class FrameSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration has to come first so that CoCreateInstance can start the server binary.
    sandbox_.registerServer(automation::toString(CLSID_TestPeer), binary("automation_test_peer"));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestPeer, nullptr, CLSCTX_LOCAL_SERVER, ITestPeer::iid, peer_.putVoid()), S_OK);
  }
  void TearDown() override {
    peer_.reset();
    CoUninitialize();
  }
  int connectRaw() {
    HRESULT hr;
    // Goes straight to the class link over its own socket, outside the apartment. The HRESULT is
    // ignored, and a negative descriptor signals failure.
    return automation::connectUnix(automation::classLinkPath(sandbox_.runtimeDir(), CLSID_TestPeer), hr);
  }
  void expectPeerServes() {
    Bstr out;
    // Runs over peer_'s separate connection, so success shows the server outlived the bad frame.
    ASSERT_EQ(peer_->Echo(Bstr(u"still here").get(), out.out()), S_OK);
    EXPECT_EQ(out.str(), u"still here");
  }

  Sandbox sandbox_;
  ComPtr<ITestPeer> peer_;
};

TEST_F(FrameSafetyTest, BadFramesCloseOnlyTheirConnection) {
  const std::uint8_t v = automation::kWireVersion;
  std::vector<std::uint8_t> requestNoArgs = {v, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // oid 0, IID cut short
  std::vector<std::uint8_t> unheldRelease = {v, 3, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  std::vector<std::uint8_t> unaskedReply = {v, 2, 77, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // Set only for the truncated case, where the server would otherwise wait for the 90 missing
    // bytes. The other cases are complete frames the server must reject on its own.
    bool closeOurEnd;
  } cases[] = {
      {"truncated frame", frame(100, std::vector<std::uint8_t>(10, 1)), true},
      {"oversized frame", frame(automation::kMaxFrameSize + 1, {v, 1}), false},
      {"unknown version", whole({42, 1, 0, 0}), false},
      {"unknown kind", whole({v, 9}), false},
      {"empty frame", whole({}), false},
      {"request cut short", whole(requestNoArgs), false},
      {"release of what it does not hold", whole(unheldRelease), false},
      {"reply nobody asked for", whole(unaskedReply), false},
      {"random bytes", whole({v, 1, 0xde, 0xad, 0xbe, 0xef, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), false},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh connection, and peer_ is checked after it, so a server failure is
    // pinned to that case.
    const int fd = connectRaw();
    ASSERT_GE(fd, 0) << c.what;
    // MSG_NOSIGNAL turns a server that already closed into an error return instead of a SIGPIPE
    // that would end the test process.
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size())) << c.what;
    if (c.closeOurEnd)
      shutdown(fd, SHUT_WR);
    EXPECT_TRUE(closedByServer(fd)) << c.what;
    close(fd);
    expectPeerServes();
  }
}

TEST_F(FrameSafetyTest, PeersOfOtherUsersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A socket outside the private runtime directory, so that only the user check stands.
  const std::string path = sandbox_.dir() + "/open.sock";
  HRESULT hr;
  const int listener = automation::listenUnix(path, hr);
  ASSERT_GE(listener, 0);
  // Opening the directory and socket to everyone lets uid 65534 reach the socket, so only the
  // credential check can refuse it.
  chmod(sandbox_.dir().c_str(), 0755);
  chmod(path.c_str(), 0777);
  const pid_t child = fork();
  if (child == 0) {
    // The group is dropped before the user, because the process cannot change its group after
    // giving up root. Exit code 2 marks a failed drop, and 1 marks a connect that was not refused
    // with E_ACCESSDENIED.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    HRESULT childHr;
    const int fd = automation::connectUnix(path, childHr);
    // The listener runs as root: this process refuses it too.
    _exit(fd < 0 && childHr == E_ACCESSDENIED ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  pollfd p{listener, POLLIN, 0};
  // The child's attempt still waits in the listen queue, so the listener must be readable.
  ASSERT_GT(poll(&p, 1, 1000), 0);
  bool exhausted = true;
  EXPECT_EQ(automation::acceptPeer(listener, exhausted), -1);
  // exhausted starts true, so this check shows that acceptPeer cleared it when refusing the peer.
  EXPECT_FALSE(exhausted);
  close(listener);
}

}  // namespace
