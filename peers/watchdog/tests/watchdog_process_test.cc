// The watchdog across real processes: clients activate it through a private registry,
// register themselves and run operations; the record shows what happened, and overdue
// clients are killed with the children they started, and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "peers/watchdog/options.h"
#include "peers/watchdog/watchdog_class.h"
#include "platform/automation/registry.h"
#include "platform/automation/runtime_settings.h"
#include "platform/automation/tests/sandbox.h"
#include "platform/system/process.h"

namespace watchdog {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using automation::testing::binary;
using automation::testing::Child;
using automation::testing::isRunning;
using automation::testing::Sandbox;
using automation::testing::ScopedEnv;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int kLingerMs = 300;
constexpr milliseconds kPatience{5000};  // for what should happen well within it
constexpr const char* kClientName = "watchdog_test_client";
constexpr const char* kCadName = "kt-child.exe";

bool endsWithin(pid_t pid, milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (isRunning(pid)) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string field(int number) { return std::to_string(number); }

// The descriptors a process has open.
std::vector<int> openDescriptors(pid_t pid) {
  std::vector<int> fds;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    fds.push_back(std::stoi(entry.path().filename().string()));
  return fds;
}

// Lowers the descriptor limit of a running process so that exactly `spare` descriptors
// are left to it (numbers below the limit that it does not use).
bool leaveDescriptors(pid_t pid, int spare) {
  const std::vector<int> open = openDescriptors(pid);
  for (rlim_t limit = 1;; ++limit) {
    const auto used = std::count_if(open.begin(), open.end(), [&](int fd) { return static_cast<rlim_t>(fd) < limit; });
    if (limit - static_cast<rlim_t>(used) < static_cast<rlim_t>(spare)) continue;
    rlimit lowered{};
    if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &lowered) != 0) return false;
    lowered.rlim_cur = limit;
    return ::prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr) == 0;
  }
}

class WatchdogProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = sandbox_.dir() + "/watchdog.log";
    sandbox_.registerServer(kWatchdogClsidText, "\"" + binary("watchdog") + "\" -log \"" + log_ +
                                                                       "\" -linger-ms " + std::to_string(kLingerMs));
    cad_ = sandbox_.dir() + "/" + kCadName;
    std::filesystem::copy_file("/bin/sleep", cad_);
  }
  void TearDown() override {
    for (pid_t pid : strays_) ::kill(pid, SIGKILL);
    for (pid_t pid : strays_) EXPECT_TRUE(endsWithin(pid, kPatience)) << pid;
  }

  std::unique_ptr<Child> client(std::vector<std::string> commands) {
    commands.insert(commands.begin(), binary(kClientName));
    return std::make_unique<Child>(commands);
  }
  // Reads the client's "spawned PID" answer; the process is ended at tear-down if the
  // test has not seen it end.
  pid_t spawned(Child& c) {
    const std::string line = c.readLine(kPatience.count());
    EXPECT_THAT(line, ::testing::StartsWith("spawned "));
    const pid_t pid = line.size() > 8 ? std::stoi(line.substr(8)) : -1;
    if (pid > 0) strays_.push_back(pid);
    return pid;
  }
  // Waits until the record holds line.
  bool awaitLine(const std::string& line) {
    const auto until = Clock::now() + kPatience;
    for (;;) {
      for (const std::string& l : readLines(log_))
        if (l == line) return true;
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  std::vector<std::string> record() const { return readLines(log_); }
  // Starts the watchdog here rather than through activation, so that its descriptors
  // can be limited; it serves the sandbox all the same. Its process id, once it serves.
  pid_t startServer() {
    server_ = std::make_unique<Child>(std::vector<std::string>{binary("watchdog"), "-log", log_, "-linger-ms", "60000"});
    const std::string link = automation::classLinkPath(sandbox_.runtimeDir(), CLSID_SarnelProcessWatchdog);
    const std::string endpoint = automation::endpointPath(sandbox_.runtimeDir(), server_->pid());
    const auto until = Clock::now() + kPatience;
    for (std::error_code error; std::filesystem::read_symlink(link, error) != endpoint;) {
      if (Clock::now() >= until) return -1;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return server_->pid();
  }

  ScopedEnv noLogVariable_{kLogVariable, nullptr};
  Sandbox sandbox_;
  std::string log_, cad_;
  std::vector<pid_t> strays_;
  std::unique_ptr<Child> server_;
};

TEST_F(WatchdogProcessTest, RecordsNestedOperationsInOrder) {
  auto c = client({"register", "child", kCadName, "begin", "PROEGetMemberChildren", "60", "begin", "PROEGetChildren",
                   "60", "end", "end"});
  for (const char* answer : {"handle 1", "ok", "op 1", "op 2", "ok", "ok"}) EXPECT_EQ(c->readLine(kPatience.count()), answer);
  const pid_t pid = c->pid();
  EXPECT_EQ(c->wait(), 0);
  ASSERT_TRUE(awaitLine("gone\t1"));
  EXPECT_THAT(record(), ElementsAre("register\t" + field(pid) + "\t1\t" + kClientName, "child\t1\tkt-child.exe",
                                    "begin\t1\t1\tPROEGetMemberChildren\t60", "begin\t1\t2\tPROEGetChildren\t60",
                                    "end\t1\t2", "end\t1\t1", "gone\t1"));
}

TEST_F(WatchdogProcessTest, OverdueOperationKillsTheClientAndTheChildItStartedOnly) {
  // A process of the same name that the client did not start.
  ktsys::LaunchRequest request;
  request.program = cad_;
  request.arguments = {"600"};
  ktsys::ProcessId unrelated = 0;
  ASSERT_FALSE(ktsys::ProcessControl::platform().launch(request, unrelated));
  struct Reap {
    ktsys::ProcessId pid;
    ~Reap() {
      ktsys::ProcessControl::platform().kill(pid);
      ktsys::ProcessControl::platform().reap(pid, true);
    }
  } reapUnrelated{unrelated};

  const auto started = Clock::now();
  auto c = client({"register", "child", kCadName, "spawn", cad_, "begin", "PROEOpen", "1", "hold"});
  EXPECT_EQ(c->readLine(kPatience.count()), "handle 1");
  EXPECT_EQ(c->readLine(kPatience.count()), "ok");
  const pid_t child = spawned(*c);
  EXPECT_EQ(c->readLine(kPatience.count()), "op 1");
  EXPECT_EQ(c->readLine(kPatience.count()), "holding");

  const std::string killedChild = "killed\t" + field(child) + "\t" + kCadName;
  ASSERT_TRUE(awaitLine("killed\t" + field(c->pid()) + "\t" + kClientName));
  const pid_t pid = c->pid();
  EXPECT_EQ(c->wait(), -SIGKILL);
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(1));
  EXPECT_TRUE(endsWithin(child, kPatience));
  EXPECT_TRUE(isRunning(unrelated));
  EXPECT_THAT(record(), ElementsAre("register\t" + field(pid) + "\t1\t" + kClientName, "child\t1\tkt-child.exe",
                                    "begin\t1\t1\tPROEOpen\t1", "expired\t1\t1\tPROEOpen", killedChild,
                                    "killed\t" + field(pid) + "\t" + kClientName));
}

TEST_F(WatchdogProcessTest, OperationsWithoutLimitNeverExpire) {
  auto c = client({"register", "child", kCadName, "spawn", cad_, "begin", "PROEOpen", "0", "begin", "PROEGetChildren",
                   "-1", "hold"});
  EXPECT_EQ(c->readLine(kPatience.count()), "handle 1");
  EXPECT_EQ(c->readLine(kPatience.count()), "ok");
  const pid_t child = spawned(*c);
  EXPECT_EQ(c->readLine(kPatience.count()), "op 1");
  EXPECT_EQ(c->readLine(kPatience.count()), "op 2");
  EXPECT_EQ(c->readLine(kPatience.count()), "holding");
  std::this_thread::sleep_for(milliseconds(1500));  // past any one-second limit
  EXPECT_TRUE(isRunning(c->pid()));
  EXPECT_TRUE(isRunning(child));
  EXPECT_THAT(record(), ElementsAre("register\t" + field(c->pid()) + "\t1\t" + kClientName, "child\t1\tkt-child.exe",
                                    "begin\t1\t1\tPROEOpen\t0", "begin\t1\t2\tPROEGetChildren\t-1"));
}

TEST_F(WatchdogProcessTest, RefusesRequestsForAnotherProcess) {
  auto owner = client({"register", "begin", "PROEOpen", "0", "hold"});
  for (const char* answer : {"handle 1", "op 1", "holding"}) ASSERT_EQ(owner->readLine(kPatience.count()), answer);

  auto other = client({"register-as", kClientName + std::string("2"), "handle", "1", "child", kCadName, "begin",
                       "PROEOpen", "1", "end-op", "1"});
  for (const char* answer : {"error 80070057", "ok", "error 80070005", "error 80070005", "error 80070005"})
    EXPECT_EQ(other->readLine(kPatience.count()), answer);
  const pid_t otherPid = other->pid();
  EXPECT_EQ(other->wait(), 0);

  const std::string refused = "refused\t" + field(otherPid) + "\t";
  EXPECT_THAT(record(), ElementsAre("register\t" + field(owner->pid()) + "\t1\t" + kClientName,
                                    "begin\t1\t1\tPROEOpen\t0",
                                    refused + "RegisterProcess\tname is not the caller's executable",
                                    refused + "RegisterChildProcess\thandle of another process",
                                    refused + "BeginOperation\thandle of another process",
                                    refused + "EndOperation\thandle of another process"));
  EXPECT_TRUE(isRunning(owner->pid()));
}

TEST_F(WatchdogProcessTest, StaysForARegisteredProcessAndDropsItWhenItEnds) {
  auto c = client({"register", "begin", "PROEOpen", "60", "release", "sleep", "1000"});
  for (const char* answer : {"handle 1", "op 1", "ok"}) ASSERT_EQ(c->readLine(kPatience.count()), answer);
  const std::vector<pid_t> servers = sandbox_.serverPids();
  ASSERT_EQ(servers.size(), 1u);
  // No object is held any more, but a registered process runs: the linger time passes
  // without the watchdog ending.
  std::this_thread::sleep_for(milliseconds(kLingerMs * 2));
  EXPECT_TRUE(isRunning(servers[0]));

  EXPECT_EQ(c->readLine(kPatience.count()), "ok");
  const pid_t pid = c->pid();
  EXPECT_EQ(c->wait(), 0);
  ASSERT_TRUE(awaitLine("gone\t1"));
  EXPECT_TRUE(endsWithin(servers[0], kPatience));
  EXPECT_THAT(record(), ElementsAre("register\t" + field(pid) + "\t1\t" + kClientName, "begin\t1\t1\tPROEOpen\t60",
                                    "gone\t1"));
}

TEST_F(WatchdogProcessTest, ProtectsWithFewDescriptorsAfterManyRegistrationsCameAndWent) {
  const pid_t server = startServer();
  ASSERT_GT(server, 0);
  constexpr int kSpare = 8;
  ASSERT_TRUE(leaveDescriptors(server, kSpare));
  const std::size_t idle = openDescriptors(server).size();

  // Processes that register (twice, as a server does for a second client) and end.
  constexpr int kShortLived = 20;
  for (int i = 0; i < kShortLived; ++i) {
    auto c = client({"register", "register"});
    EXPECT_EQ(c->readLine(kPatience.count()), "handle " + field(2 * i + 1));
    EXPECT_EQ(c->readLine(kPatience.count()), "handle " + field(2 * i + 2));
    EXPECT_EQ(c->wait(), 0);
  }
  ASSERT_TRUE(awaitLine("gone\t" + field(2 * kShortLived)));

  // A server that lives on registers again for every client it serves, more often than
  // the watchdog has descriptors; its latest registration still guards it.
  constexpr int kRegistrations = 3 * kSpare;
  std::vector<std::string> commands;
  for (int i = 0; i < kRegistrations; ++i) commands.push_back("register");
  for (const char* command : {"begin", "PROEOpen", "1", "hold"}) commands.push_back(command);
  auto c = client(commands);
  for (int i = 0; i < kRegistrations; ++i)
    ASSERT_EQ(c->readLine(kPatience.count()), "handle " + field(2 * kShortLived + i + 1)) << "registration " << i;
  EXPECT_EQ(c->readLine(kPatience.count()), "op 1");
  EXPECT_EQ(c->readLine(kPatience.count()), "holding");
  ASSERT_TRUE(awaitLine("killed\t" + field(c->pid()) + "\t" + kClientName));
  EXPECT_EQ(c->wait(), -SIGKILL);

  // Nothing of any of them is held any more.
  ASSERT_TRUE(awaitLine("gone\t" + field(2 * kShortLived + kRegistrations - 1)));
  const auto until = Clock::now() + kPatience;
  while (openDescriptors(server).size() > idle && Clock::now() < until) std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(openDescriptors(server).size(), idle);
  EXPECT_THAT(record(), ::testing::Not(::testing::Contains(::testing::StartsWith("refused"))));
  EXPECT_TRUE(isRunning(server));
}

TEST_F(WatchdogProcessTest, RegistrationWithoutADescriptorLeftIsRefusedAsSuch) {
  const pid_t server = startServer();
  ASSERT_GT(server, 0);
  // A registration that came and went first: the server has then done once all that a
  // registration takes (a sanitizer build checks each type the first time it meets it,
  // with descriptors of its own).
  auto first = client({"register"});
  EXPECT_EQ(first->readLine(kPatience.count()), "handle 1");
  EXPECT_EQ(first->wait(), 0);
  ASSERT_TRUE(awaitLine("gone\t1"));

  // One descriptor: the connection of the client takes it, none is left to watch it by.
  ASSERT_TRUE(leaveDescriptors(server, 1));
  auto c = client({"register"});
  EXPECT_EQ(c->readLine(kPatience.count()), "error 80070004");
  const pid_t pid = c->pid();
  EXPECT_EQ(c->wait(), 0);
  const std::vector<std::string> lines = record();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "refused\t" + field(pid) + "\tRegisterProcess\tout of descriptors");
  EXPECT_TRUE(isRunning(server));
}

TEST_F(WatchdogProcessTest, RegistersItselfAndTakesItsRecordFromTheEnvironment) {
  const std::string clsidKey = std::string("CLSID\\") + kWatchdogClsidText;
  automation::RegistryStore store(sandbox_.registryFile());
  ASSERT_EQ(automation::testing::run({binary("watchdog"), "-RegServer"}), 0);
  std::string value;
  EXPECT_EQ(store.getValue(clsidKey + "\\LocalServer32", "", value), S_OK);
  EXPECT_EQ(value, std::filesystem::canonical(binary("watchdog")).string());
  EXPECT_EQ(store.getValue(clsidKey + "\\ProgID", "", value), S_OK);
  EXPECT_EQ(value, kWatchdogProgId);
  EXPECT_EQ(store.getValue(std::string(kWatchdogProgId) + "\\CLSID", "", value), S_OK);
  EXPECT_EQ(value, kWatchdogClsidText);

  const std::string envLog = sandbox_.dir() + "/from-environment.log";
  {
    ScopedEnv variable(kLogVariable, envLog.c_str());
    auto c = client({"register"});
    EXPECT_EQ(c->readLine(kPatience.count()), "handle 1");
    EXPECT_EQ(c->wait(), 0);
  }
  EXPECT_THAT(readLines(envLog), ::testing::Contains(::testing::StartsWith("register\t")));
  EXPECT_THAT(record(), IsEmpty());  // the fixture's file was not named this time
  sandbox_.killServers();

  ASSERT_EQ(automation::testing::run({binary("watchdog"), "-UnregServer"}), 0);
  EXPECT_EQ(store.getValue(clsidKey + "\\LocalServer32", "", value), REGDB_E_KEYMISSING);
  EXPECT_EQ(store.getValue(std::string(kWatchdogProgId) + "\\CLSID", "", value), REGDB_E_KEYMISSING);
}

}  // namespace
}  // namespace watchdog
