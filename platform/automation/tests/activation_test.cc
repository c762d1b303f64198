// Activation across real processes: bounded in every case, leaving nothing of a server
// that failed to start, never holding the client's output, and plain IUnknown requests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/automation/activation.h"
#include "platform/automation/apartment.h"
#include "platform/automation/registry.h"
#include "platform/automation/tests/sandbox.h"
#include "platform/automation/tests/test_peer_interface.h"

namespace {

using automation::Bstr;
using automation::ComPtr;
using automation::testing::binary;
using automation::testing::Child;
using automation::testing::isRunning;
using automation::testing::Sandbox;
using automation::testing::ScopedEnv;
using Clock = std::chrono::steady_clock;

// This is the text form of the test class id, under which registerServer records the peer's
// server.
const std::string kPeerClsid = automation::toString(CLSID_TestPeer);

// Gives eight upper-case hex digits, the form that follows "error " in the test client's output,
// e.g. "80004005" for E_FAIL.
std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
  return text;
}

// Polls every 10 ms and returns true as soon as pid has stopped running, or false once limit has
// passed while it still runs.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (isRunning(pid)) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The peer is registered before the apartment is entered, so any activation in a test body
    // finds it.
    sandbox_.registerServer(kPeerClsid, binary("automation_test_peer"));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  Sandbox sandbox_;
};

TEST_F(ActivationTest, StoppedServerCannotHoldActivationPastItsLimit) {
  ComPtr<ITestPeer> peer;
  ASSERT_EQ(CoCreateInstance(CLSID_TestPeer, nullptr, CLSCTX_LOCAL_SERVER, ITestPeer::iid, peer.putVoid()), S_OK);
  LONG pid = 0;
  ASSERT_EQ(peer->ProcessId(&pid), S_OK);
  // SIGSTOP keeps the server process alive but stops it from answering, so the client's activation
  // below can end only through its time limit.
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  // Resumes the server however the test leaves, even through a failed ASSERT, so that no stopped
  // process outlives the test.
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{pid};

  // The child client inherits the 1000 ms limit; the 5 s bound below leaves room for starting a
  // process on top of it.
  ScopedEnv limit("AUTOMATION_ACTIVATION_TIMEOUT_MS", "1000");
  const auto started = Clock::now();
  Child client({binary("automation_test_client"), "pid"});
  EXPECT_EQ(client.readLine(10000), "error " + hex(CO_E_SERVER_EXEC_FAILURE));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
}

TEST_F(ActivationTest, ServerThatNeverPublishesIsEndedWithWhatItStarted) {
  const std::string pidFile = sandbox_.dir() + "/sleeper.pid";
  // The quoted program is given -never-register and -spawn-child with pidFile; the test then reads
  // from pidFile the pid of what the server started.
  sandbox_.registerServer(kPeerClsid,
                          "\"" + binary("automation_test_peer") + "\" -never-register -spawn-child " + pidFile);
  ScopedEnv limit("AUTOMATION_ACTIVATION_TIMEOUT_MS", "1000");
  ComPtr<ITestPeer> peer;
  EXPECT_EQ(CoCreateInstance(CLSID_TestPeer, nullptr, CLSCTX_LOCAL_SERVER, ITestPeer::iid, peer.putVoid()),
            CO_E_SERVER_EXEC_FAILURE);
  pid_t sleeper = 0;
  // A missing or empty file leaves sleeper at 0, which the ASSERT catches.
  std::ifstream(pidFile) >> sleeper;
  ASSERT_GT(sleeper, 0);
  const bool ended = endsWithin(sleeper, std::chrono::seconds(2));
  // It is killed here so that a failing run does not leave the process to disturb later tests.
  if (!ended) kill(sleeper, SIGKILL);
  EXPECT_TRUE(ended) << "what the server started outlives it";
}

TEST_F(ActivationTest, ServerKnowsWhichProcessCalls) {
  ComPtr<ITestPeer> peer;
  ASSERT_EQ(CoCreateInstance(CLSID_TestPeer, nullptr, CLSCTX_LOCAL_SERVER, ITestPeer::iid, peer.putVoid()), S_OK);
  LONG caller = 0;
  ASSERT_EQ(peer->CallerId(&caller), S_OK);
  EXPECT_EQ(caller, getpid());
  // Outside a running call, the apartment reports 0 as the caller's process id.
  EXPECT_EQ(automation::Apartment::current()->callerProcessId(), 0) << "no call is running here";
}

TEST_F(ActivationTest, ProgramIdentifierNamesItsClass) {
  automation::RegistryStore(sandbox_.registryFile()).update([](automation::RegistryTree& tree) {
    // One ProgID names the peer's class, and the other has a default value that is not a class id.
    tree.create("TestPeer.Peer\\CLSID").values[""] = kPeerClsid;
    tree.create("Broken.Peer\\CLSID").values[""] = "not a class id";
    return S_OK;
  });
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"TestPeer.Peer", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_TestPeer);
  // An absent ProgID, one whose value does not parse, a name equal to an existing CLSID subkey
  // path and the empty name all give REGDB_E_CLASSNOTREG.
  for (const char16_t* unknown : {u"Absent.Peer", u"Broken.Peer", u"TestPeer.Peer\\CLSID", u""})
    EXPECT_EQ(CLSIDFromProgID(unknown, &clsid), REGDB_E_CLASSNOTREG);
}

TEST_F(ActivationTest, PlainIUnknownCrossesProcesses) {
  ComPtr<IUnknown> unknown;
  // Only IUnknown is asked for, so the query for ITestPeer below has to cross to the server.
  ASSERT_EQ(CoCreateInstance(CLSID_TestPeer, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::iid, unknown.putVoid()), S_OK);
  ASSERT_TRUE(unknown);
  auto peer = unknown.as<ITestPeer>();
  ASSERT_TRUE(peer);
  Bstr out;
  ASSERT_EQ(peer->Echo(Bstr(u"through IUnknown").get(), out.out()), S_OK);
  EXPECT_EQ(out.str(), u"through IUnknown");
  // The remote object does not implement IPeerCallback, so the query must fail rather than yield a
  // proxy for any interface asked for.
  EXPECT_FALSE(unknown.as<IPeerCallback>());
}

TEST_F(ActivationTest, StartedServerWritesToItsLogNotToTheClientsOutput) {
  Child client({binary("automation_test_client"), "pid"}, true);
  // The client prints the server's pid and exits while the server keeps running.
  const std::string pid = client.readLine(10000);
  ASSERT_FALSE(pid.empty());
  // The client has ended and the server lives on: the output must end with the client.
  EXPECT_TRUE(client.outputEndsWithin(5000));
  EXPECT_EQ(client.wait(), 0);
  ASSERT_TRUE(isRunning(std::stoi(pid)));

  // The log's final name carries the server's pid, given by the rename in launchServer once the
  // server is running.
  std::ifstream log(sandbox_.runtimeDir() + "/logs/automation_test_peer." + pid + ".log");
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line, "automation_test_peer " + pid + ": started");
}

// The starting client removes an empty log when the server ends, but only while it lives;
// a server that outlives it removes its own.
TEST_F(ActivationTest, QuietServerThatOutlivesItsClientLeavesNoLog) {
  sandbox_.registerCadObjects(100);
  Child client({binary("automation_test_client"), "members", "1"});
  ASSERT_EQ(client.readLine(10000), "ready");
  const std::vector<pid_t> servers = sandbox_.serverPids();
  // Exactly one server must run, so its pid names the only log to look for.
  ASSERT_EQ(servers.size(), 1u);
  const std::string log = sandbox_.runtimeDir() + "/logs/cadobjects." + std::to_string(servers[0]) + ".log";
  // The log must exist while the client lives, so that its absence at the end can only come from
  // removal.
  ASSERT_TRUE(std::ifstream(log).good()) << log;
  // Killing the client also ends its reaping thread, so only the server itself can remove its
  // empty log.
  client.kill();
  client.wait();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (isRunning(servers[0]) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(isRunning(servers[0])) << "the server lingers past its time";
  // The server has ended here, so a log still present was not removed by it.
  EXPECT_FALSE(std::ifstream(log).good()) << log << " was left behind";
}

TEST_F(ActivationTest, RefusedRuntimeDirectoryIsNamedWithTheReason) {
  // With both variables below cleared, TMPDIR points here and the runtime falls back to
  // <tmp>/automation-<euid>.
  const std::string tmp = sandbox_.dir() + "/tmp";
  const std::string fallback = tmp + "/automation-" + std::to_string(geteuid());
  struct Case {
    const char* what;
    std::function<void()> take;
    std::string reason;
    bool needsRoot = false;
  } cases[] = {
      {"a file", [&] { std::ofstream(fallback) << "taken"; }, "it is not a directory"},
      {"open to others", [&] { mkdir(fallback.c_str(), 0755); chmod(fallback.c_str(), 0755); },
       "other users may use it (mode 0755, must be 0700)"},
      {"another user's",
       [&] {
         mkdir(fallback.c_str(), 0700);
         // Only root can give a directory to another user, so this case runs only with euid 0,
         // which the expected reason names.
         if (chown(fallback.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
       },
       "it belongs to user 65534, not to user 0", true},
  };
  ScopedEnv noRuntime("AUTOMATION_RUNTIME_DIR", nullptr);
  ScopedEnv noXdg("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv tmpdir("TMPDIR", tmp.c_str());
  for (const auto& c : cases) {
    if (c.needsRoot && geteuid() != 0) continue;
    // Each case starts from an empty tmp, so the entry made by the previous case is gone.
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directory(tmp);
    c.take();
    Child client({binary("automation_test_client"), "pid"}, true);
    std::string output, line;
    while (!(line = client.readLine(10000)).empty()) output += line + "\n";
    EXPECT_EQ(output, "automation: the runtime directory " + fallback + " was refused: " + c.reason + "\n" +
                          "error " + hex(E_ACCESSDENIED) + "\n")
        << c.what;
  }
  // Removes the entries the cases left behind.
  std::filesystem::remove_all(tmp);
}

}  // namespace
