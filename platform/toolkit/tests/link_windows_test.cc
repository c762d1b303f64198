// The link on Windows: loopback TCP with a secret. The kit takes only the
// connection that shows the secret first, closes every other one, and stops
// listening once it has taken one or given up; the CAD process's end only
// reaches a loopback address.
// Before anything that may bring in windows.h and with it the older sockets.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/environment.h"
#include "platform/toolkit/cad_link.h"
#include "platform/toolkit/kit_link.h"
#include "platform/toolkit/launch_contract.h"

namespace toolkit::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts nothing: keeps the request a link launches with, and says the
// "process" runs as long as `running` is set.
class RecordingProcesses final : public ktsys::ProcessControl {
 public:
  ktsys::SystemError launch(const ktsys::LaunchRequest& request, ktsys::ProcessId& pid) override {
    launched = request;
    pid = kPid;
    return {};
  }
  bool isRunning(ktsys::ProcessId) override { return running; }
  void kill(ktsys::ProcessId) override {}
  void killGroup(ktsys::ProcessId) override {}
  std::optional<int> reap(ktsys::ProcessId, bool) override { return std::nullopt; }
  bool waitForEnd(ktsys::ProcessId, std::chrono::milliseconds) override { return true; }
  std::vector<ktsys::ProcessId> findByName(std::string_view) override { return {}; }

  // The value the launch gave `name` in the new process's environment.
  std::string variable(const std::string& name) const {
    for (const std::string& entry : launched.environment)
      if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
    return {};
  }

  static constexpr ktsys::ProcessId kPid = 4242;
  ktsys::LaunchRequest launched;
  std::atomic<bool> running{true};
};

// A plain client socket of the test, closed when it goes.
class Client {
 public:
  explicit Client(const std::string& address) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const std::size_t colon = address.rfind(':');
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, address.substr(0, colon).c_str(), &to.sin_addr);
    to.sin_port = htons(static_cast<u_short>(std::stoi(address.substr(colon + 1))));
    connected_ = ::connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }
  ~Client() { ::closesocket(socket_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string& bytes) {
    return ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
  }
  // Tells the other end that nothing more will come.
  void finishSending() { ::shutdown(socket_, SD_SEND); }
  // True when the other end closes the connection within a few seconds, with
  // nothing sent before.
  bool closedByPeer() {
    WSAPOLLFD p{socket_, POLLRDNORM, 0};
    if (WSAPoll(&p, 1, 5000) != 1) return false;
    char byte;
    return ::recv(socket_, &byte, 1, 0) <= 0;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  bool connected_ = false;
};

class KitLinkWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ktsys::SystemError error;
    link_ = openKitLink(error);
    ASSERT_TRUE(link_) << error.message;
    ktsys::ProcessId pid = 0;
    ASSERT_FALSE(link_->launch(processes_, ktsys::LaunchRequest{}, pid));
    address_ = processes_.variable(kKitAddressVariable);
    secret_ = processes_.variable(kKitSecretVariable);
  }

  std::future<std::unique_ptr<Connection>> acceptUntil(Connection::Deadline deadline) {
    return std::async(std::launch::async, [this, deadline] {
      return link_->accept(deadline, [this] { return processes_.running.load(); });
    });
  }

  RecordingProcesses processes_;
  std::unique_ptr<KitLink> link_;
  std::string address_;
  std::string secret_;
};

TEST_F(KitLinkWindowsTest, StartGivesTheAddressAndAFreshSecretToTheNewProcessOnly) {
  EXPECT_THAT(address_, ::testing::MatchesRegex("127\\.0\\.0\\.1:\\d+"));
  ASSERT_EQ(secret_.size(), kKitSecretLength);
  for (char c : secret_) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(std::isxdigit(byte) && !std::isupper(byte)) << secret_;
  }
  EXPECT_EQ(std::getenv(kKitAddressVariable), nullptr);
  EXPECT_EQ(std::getenv(kKitSecretVariable), nullptr);
  EXPECT_TRUE(processes_.launched.inheritedDescriptors.empty());

  RecordingProcesses second;
  ktsys::SystemError error;
  auto other = openKitLink(error);
  ASSERT_TRUE(other) << error.message;
  ktsys::ProcessId pid = 0;
  ASSERT_FALSE(other->launch(second, ktsys::LaunchRequest{}, pid));
  EXPECT_NE(second.variable(kKitSecretVariable), secret_);
  EXPECT_NE(second.variable(kKitAddressVariable), address_);
}

TEST_F(KitLinkWindowsTest, TakesOnlyTheConnectionThatShowsTheSecret) {
  auto accepted = acceptUntil(Clock::now() + 20s);
  // Connections that never show anything, more than the kit keeps waiting on.
  std::vector<std::unique_ptr<Client>> silent;
  for (std::size_t i = 0; i < kMaxPendingConnections + 2; ++i) {
    silent.push_back(std::make_unique<Client>(address_));
    ASSERT_TRUE(silent.back()->connected());
  }
  std::string wrong = secret_;
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  std::string upper = secret_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case refused[] = {
      {"a secret that differs in its last character", wrong},
      {"the secret in capitals", upper == secret_ ? wrong : upper},
      {"the secret but its last character, then the close", secret_.substr(0, secret_.size() - 1)},
      {"nothing, then the close", ""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    Client client(address_);
    ASSERT_TRUE(client.connected());
    if (!c.bytes.empty()) {
      ASSERT_TRUE(client.send(c.bytes));
    }
    if (c.bytes.size() < secret_.size()) client.finishSending();
    EXPECT_TRUE(client.closedByPeer());
  }
  EXPECT_EQ(accepted.wait_for(0s), std::future_status::timeout);  // still waiting for the right one

  // The CAD process's own end, as it runs: the variables in its environment.
  ASSERT_TRUE(ktsys::setEnvironmentVariable(kKitAddressVariable, address_));
  ASSERT_TRUE(ktsys::setEnvironmentVariable(kKitSecretVariable, secret_));
  std::string error;
  std::unique_ptr<Connection> cad = connectToKit(error);
  ASSERT_TRUE(cad) << error;
  EXPECT_EQ(std::getenv(kKitAddressVariable), nullptr);
  EXPECT_EQ(std::getenv(kKitSecretVariable), nullptr);
  ASSERT_TRUE(cad->sendAll("first message"));
  ASSERT_EQ(accepted.wait_for(10s), std::future_status::ready);
  std::unique_ptr<Connection> kit = accepted.get();
  ASSERT_TRUE(kit);

  // What follows the secret is the CAD process's, untouched; and back.
  std::string got;
  while (got.size() < 13) {
    std::string piece(64, '\0');
    std::size_t n = 0;
    ASSERT_EQ(kit->receive(piece.data(), piece.size(), n, Clock::now() + 5s), ReceiveStatus::kData);
    got.append(piece, 0, n);
  }
  EXPECT_EQ(got, "first message");
  ASSERT_TRUE(kit->sendAll("reply"));
  std::string reply(5, '\0');
  std::size_t n = 0;
  ASSERT_EQ(cad->receive(reply.data(), reply.size(), n, Clock::now() + 5s), ReceiveStatus::kData);
  EXPECT_EQ(reply.substr(0, n), std::string("reply").substr(0, n));

  // The silent ones are closed, and nobody can connect any more.
  for (auto& client : silent) EXPECT_TRUE(client->closedByPeer());
  EXPECT_FALSE(Client(address_).connected());
}

TEST_F(KitLinkWindowsTest, GivesUpAtTheDeadline) {
  const auto before = Clock::now();
  EXPECT_EQ(acceptUntil(before + 300ms).get(), nullptr);
  EXPECT_GE(Clock::now() - before, 300ms);
  EXPECT_LT(Clock::now() - before, 5s);
  EXPECT_FALSE(Client(address_).connected());
}

TEST_F(KitLinkWindowsTest, GivesUpWhenTheProcessHasEnded) {
  auto accepted = acceptUntil(Clock::now() + 60s);
  std::this_thread::sleep_for(100ms);
  const auto ended = Clock::now();
  processes_.running = false;
  ASSERT_EQ(accepted.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(accepted.get(), nullptr);
  EXPECT_LT(Clock::now() - ended, 2s);
  EXPECT_FALSE(Client(address_).connected());
}

TEST(CadLinkWindowsTest, VariablesThatDoNotLeadToALoopbackKitAreRefusedAndRemoved) {
  const std::string secret(kKitSecretLength, 'a');
  // A port where nobody listens: that of a link that has given up.
  std::string closedAddress;
  {
    RecordingProcesses processes;
    ktsys::SystemError error;
    auto link = openKitLink(error);
    ASSERT_TRUE(link) << error.message;
    ktsys::ProcessId pid = 0;
    ASSERT_FALSE(link->launch(processes, ktsys::LaunchRequest{}, pid));
    closedAddress = processes.variable(kKitAddressVariable);
  }
  struct Case {
    const char* address;  // null: not set
    std::string secret;
    const char* why;
  };
  const Case cases[] = {
      {"10.0.0.1:4000", secret, kKitAddressVariable},
      {"192.168.1.1:4000", secret, kKitAddressVariable},
      {"localhost:4000", secret, kKitAddressVariable},
      {"127.0.0.1", secret, kKitAddressVariable},
      {"127.0.0.1:0", secret, kKitAddressVariable},
      {"127.0.0.1:65536", secret, kKitAddressVariable},
      {"127.0.0.1:4000x", secret, kKitAddressVariable},
      {"127.0.0.1:4000", "", kKitSecretVariable},
      {"127.0.0.1:4000", secret.substr(1), kKitSecretVariable},
      {nullptr, secret, kKitAddressVariable},
      {closedAddress.c_str(), secret, "cannot reach"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "(no address)");
    if (c.address) {
      ASSERT_TRUE(ktsys::setEnvironmentVariable(kKitAddressVariable, c.address));
    }
    if (!c.secret.empty()) {
      ASSERT_TRUE(ktsys::setEnvironmentVariable(kKitSecretVariable, c.secret));
    }
    std::string error;
    EXPECT_EQ(connectToKit(error), nullptr);
    EXPECT_THAT(error, HasSubstr(c.why));
    EXPECT_THAT(error, Not(HasSubstr(secret.substr(1))));
    EXPECT_EQ(std::getenv(kKitAddressVariable), nullptr);
    EXPECT_EQ(std::getenv(kKitSecretVariable), nullptr);
  }
  std::string error = "unchanged";
  EXPECT_EQ(connectToKit(error), nullptr);  // not started by the kit
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace toolkit::testing
