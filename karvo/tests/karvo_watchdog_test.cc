// karvo across real processes when its watchdog dies: the next operation is guarded by a
// new watchdog, which karvo activates and registers with itself; when none can be had,
// the operation fails before it reaches the CAD process.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "karvo/tests/karvo_server_fixture.h"

namespace karvo::testing {
namespace {

using automation::Bstr;
using automation::testing::binary;
using automation::testing::isRunning;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A hang must end within the operation's limit, the watchdog's check interval and the
// activation of a new watchdog; far less than this.
constexpr std::chrono::seconds kHangBound{10};
// When nothing ends the hang, the test ends it itself after this, and fails.
constexpr std::chrono::seconds kBackstop{20};

std::string executableOf(ktsys::ProcessId pid) {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : ktsys::executableBaseName(exe.string());
}

// Kills a process unless it has ended by the time allowed, so that a test whose
// protection fails still ends.
class Backstop {
 public:
  Backstop(ktsys::ProcessId pid, std::chrono::seconds after)
      : thread_([this, pid, after] {
          std::unique_lock lock(mutex_);
          if (done_.wait_for(lock, after, [this] { return finished_; })) return;
          fired_ = true;
          ktsys::ProcessControl::platform().kill(pid);
        }) {}
  ~Backstop() { finish(); }
  Backstop(const Backstop&) = delete;
  Backstop& operator=(const Backstop&) = delete;

  // Stops waiting; true when it had to kill.
  bool finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

class KarvoWatchdogTest : public KarvoServerTest {
 protected:
  void SetUp() override {
    KarvoServerTest::SetUp();
    settings_ = settingsFile("limits.ini", "[Initialization]\ninit.file=" + startScript_.string() +
                                               "\n[Watchdog]\ninit.timeout=60\noperation.timeout=1\n");
  }

  // Kills the watchdog that karvo was handed; true once it has ended.
  bool killWatchdog() {
    std::vector<ktsys::ProcessId> watchdogs;
    for (pid_t pid : sandbox_.serverPids())
      if (executableOf(pid) == "watchdog") watchdogs.push_back(pid);
    if (watchdogs.size() != 1) return false;
    ::kill(watchdogs[0], SIGKILL);
    return eventually([&] { return !isRunning(watchdogs[0]); });
  }

  // The process ids that registered with a watchdog, in order, from the record.
  std::vector<std::string> registrations() const {
    std::vector<std::string> pids;
    for (const auto& fields : recordLines(record(), "register")) pids.push_back(fields.at(1));
    return pids;
  }
};

TEST_F(KarvoWatchdogTest, HangAfterTheWatchdogDiedIsEndedByANewOne) {
  model("bolt.prt", "PRT");
  model("stuck.prt", "PRT", "fault ProMdlRetrieve hang\n");
  ASSERT_NO_FATAL_FAILURE(start());
  open("bolt.prt");
  const ktsys::ProcessId karvo = karvoPid();
  const std::vector<ktsys::ProcessId> cad = cadProcessesOf(karvo);
  ASSERT_EQ(cad.size(), 1u);
  ASSERT_TRUE(killWatchdog());

  Backstop backstop(karvo, kBackstop);
  const auto started = Clock::now();
  auto member = create<ICoCADMember>(karvo::CLSID_CoCADMember);
  EXPECT_EQ(adapter_->Open(Bstr(modelPath("stuck.prt")).get(), member.get()), RPC_E_DISCONNECTED);
  EXPECT_LT(Clock::now() - started, kHangBound);
  EXPECT_FALSE(backstop.finish()) << "nothing ended the hang";

  // karvo registered again, with the new watchdog, which ended it and its CAD process.
  EXPECT_EQ(registrations(), (std::vector<std::string>{std::to_string(karvo), std::to_string(karvo)}));
  EXPECT_TRUE(eventually([&] { return recordLines(record(), "killed").size() >= 2; }));
  const std::string log = record();
  const auto expired = recordLines(log, "expired");
  ASSERT_EQ(expired.size(), 1u) << log;
  EXPECT_EQ(expired[0].back(), "PROEOpen");
  EXPECT_EQ(recordLines(log, "killed"), (std::vector<std::vector<std::string>>{
                                            {"killed", std::to_string(cad[0]), "xtop.exe"},
                                            {"killed", std::to_string(karvo), "karvo"}}))
      << log;
  EXPECT_TRUE(eventually([&] { return !isRunning(karvo) && !isRunning(cad[0]); }));
}

TEST_F(KarvoWatchdogTest, WithoutAWatchdogToBeHadNothingReachesTheCadSystem) {
  model("bolt.prt", "PRT");
  ASSERT_NO_FATAL_FAILURE(start());
  auto member = open("bolt.prt");
  const ktsys::ProcessId karvo = karvoPid();
  // No new watchdog can be activated once its class is gone from the registry.
  ASSERT_EQ(automation::testing::run({binary("watchdog"), "-UnregServer"}), 0);
  ASSERT_TRUE(killWatchdog());

  const fs::path saved = dir_.path() / "models/bolt.prt.1";
  EXPECT_EQ(adapter_->Save(member.get()), E_FAIL);
  EXPECT_FALSE(fs::exists(saved)) << "saved without a watchdog";
  EXPECT_EQ(adapter_->Open(Bstr(modelPath("bolt.prt")).get(), member.get()), E_FAIL);
  EXPECT_TRUE(isRunning(karvo));
  EXPECT_EQ(cadProcessesOf(karvo).size(), 1u);

  // Once a watchdog can be had again, the work goes on under it.
  ASSERT_EQ(automation::testing::run({binary("watchdog"), "-RegServer"}), 0);
  member = open("bolt.prt");
  EXPECT_EQ(adapter_->Save(member.get()), S_OK);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(registrations(), (std::vector<std::string>{std::to_string(karvo), std::to_string(karvo)}));
}

}  // namespace
}  // namespace karvo::testing
