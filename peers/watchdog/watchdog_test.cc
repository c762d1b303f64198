/*
 * Drives Watchdog directly against a FakeProcessTree and an EventLog whose RecordingSink appends
 * each event to lines_ as a tab-separated line, passing every caller's process id and the current
 * time explicitly. Tests check those lines, drained by takeLines, and the stop and kill signals
 * the fake tree records, so each case shows both what was logged and what was done to processes.
 * The fixture's tree holds a client named karvo with an xtop.exe child, a stranger, and an
 * unrelated xtop.exe that must stay untouched.
 */
#include "peers/watchdog/watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "peers/watchdog/tests/fake_process_tree.h"
#include "peers/watchdog/tests/recording_sink.h"

namespace watchdog {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::FakeProcessTree;
using testing::RecordingSink;

constexpr ProcessId kInit = 1;
constexpr ProcessId kClient = 100;  // "karvo"
constexpr ProcessId kCad = 101;     // started by kClient
constexpr ProcessId kStranger = 110;
constexpr ProcessId kUnrelatedCad = 200;

class WatchdogTest : public ::testing::Test {
 protected:
  // kCad is the only process whose parent is kClient; kUnrelatedCad has the same executable name
  // but hangs off kInit, so a kill that followed names alone would reach it.
  WatchdogTest() {
    tree_.add(kInit, 0, "init", 1);
    tree_.add(kClient, kInit, "karvo", 10);
    tree_.add(kCad, kClient, "xtop.exe", 11);
    tree_.add(kStranger, kInit, "stranger", 12);
    tree_.add(kUnrelatedCad, kInit, "xtop.exe", 13);
  }

  // Registers kClient with the child name "xtop.exe"; the handle, or 0.
  Handle registerClient() {
    // The first handle issued is 1, so a handle left at 0 here means the registration failed.
    Handle handle = 0;
    EXPECT_EQ(watchdog_.registerProcess(kClient, "karvo", handle), S_OK);
    EXPECT_EQ(watchdog_.registerChild(kClient, handle, "xtop.exe"), S_OK);
    return handle;
  }
  Handle begin(Handle handle, const char* name, LONG limit, Clock::time_point at) {
    Handle op = 0;
    EXPECT_EQ(watchdog_.beginOperation(kClient, handle, name, limit, at, op), S_OK) << name;
    return op;
  }
  // Returns and clears the collected lines, so each assertion sees only the events since the
  // previous call.
  std::vector<std::string> takeLines() { return std::exchange(lines_, {}); }

  const Clock::time_point t0_ = Clock::time_point{} + seconds(1000);
  FakeProcessTree tree_;
  std::vector<std::string> lines_;
  // Members are built in declaration order: lines_ exists before the sink that appends to it, and
  // tree_ and log_ exist before the watchdog that is given them.
  EventLog log_{std::make_unique<RecordingSink>(lines_)};
  Watchdog watchdog_{tree_, log_};
};

TEST_F(WatchdogTest, RegistersOnlyTheCallerUnderItsOwnExecutableName) {
  // Same name as the client but another effective user, so only the user check can refuse it.
  tree_.add(120, kInit, "karvo", 14).facts.effectiveUser = FakeProcessTree::kOtherUser;
  struct Case {
    ProcessId caller;
    const char* name;
    HRESULT hr;
    const char* line;
  };
  // Names compare exactly, so the child's name, an empty name and "KARVO" are all refused for
  // kClient. kSelf, logged as 2, gets the same reason as caller 0. The last two cases succeed with
  // handles 1 then 2.
  const Case cases[] = {
      {kClient, "xtop.exe", E_INVALIDARG, "refused\t100\tRegisterProcess\tname is not the caller's executable"},
      {kClient, "", E_INVALIDARG, "refused\t100\tRegisterProcess\tname is not the caller's executable"},
      {kClient, "KARVO", E_INVALIDARG, "refused\t100\tRegisterProcess\tname is not the caller's executable"},
      {999, "karvo", E_INVALIDARG, "refused\t999\tRegisterProcess\tcaller has ended"},
      {120, "karvo", E_ACCESSDENIED, "refused\t120\tRegisterProcess\tcaller runs as another user"},
      {0, "karvo", E_ACCESSDENIED, "refused\t0\tRegisterProcess\tno calling process"},
      {FakeProcessTree::kSelf, "", E_ACCESSDENIED, "refused\t2\tRegisterProcess\tno calling process"},
      {kClient, "karvo", S_OK, "register\t100\t1\tkarvo"},
      {kClient, "karvo", S_OK, "register\t100\t2\tkarvo"},  // again: a second handle
  };
  for (const Case& c : cases) {
    Handle handle = -1;
    EXPECT_EQ(watchdog_.registerProcess(c.caller, c.name, handle), c.hr) << c.line;
    EXPECT_THAT(takeLines(), ElementsAre(c.line));
  }
  // Both registrations of the process hold.
  EXPECT_EQ(watchdog_.registerChild(kClient, 1, "xtop.exe"), S_OK);
  EXPECT_EQ(watchdog_.registerChild(kClient, 2, "xtop.exe"), S_OK);
  // Handle 3 was never issued.
  EXPECT_EQ(watchdog_.registerChild(kClient, 3, "xtop.exe"), E_INVALIDARG);
}

TEST_F(WatchdogTest, HandlesServeOnlyTheProcessThatRegisteredThem) {
  const Handle handle = registerClient();
  const Handle op = begin(handle, "PROEOpen", 1, t0_);
  Handle stranger = 0;
  ASSERT_EQ(watchdog_.registerProcess(kStranger, "stranger", stranger), S_OK);
  takeLines();

  struct Call {
    const char* method;
    std::function<HRESULT(ProcessId caller, Handle handle)> call;
  };
  // Each entry wraps one method taking a caller and a registration handle; EndOperation always
  // names op, which belongs to the client.
  const Call calls[] = {
      {"UnregisterProcess", [&](ProcessId c, Handle h) { return watchdog_.unregisterProcess(c, h); }},
      {"RegisterChildProcess", [&](ProcessId c, Handle h) { return watchdog_.registerChild(c, h, "stranger"); }},
      {"BeginOperation",
       [&](ProcessId c, Handle h) {
         Handle ignored = 0;
         return watchdog_.beginOperation(c, h, "x", 0, t0_, ignored);
       }},
      {"EndOperation", [&](ProcessId c, Handle h) { return watchdog_.endOperation(c, h, op); }},
      {"SuspendOperation", [&](ProcessId c, Handle h) { return watchdog_.suspend(c, h, t0_); }},
      {"ResumeOperation", [&](ProcessId c, Handle h) { return watchdog_.resume(c, h, t0_); }},
  };
  for (const Call& call : calls) {
    // Three misuses per method: the stranger with the client's handle, the client with a handle
    // never issued, and the client with the stranger's handle.
    EXPECT_EQ(call.call(kStranger, handle), E_ACCESSDENIED) << call.method;
    EXPECT_THAT(takeLines(), ElementsAre(std::string("refused\t110\t") + call.method + "\thandle of another process"));
    EXPECT_EQ(call.call(kClient, 999), E_INVALIDARG) << call.method;
    EXPECT_THAT(takeLines(), ElementsAre(std::string("refused\t100\t") + call.method + "\tunknown handle"));
    EXPECT_EQ(call.call(kClient, stranger), E_ACCESSDENIED) << call.method;
    takeLines();
  }
  // Nothing of the client's registration changed: its operation still runs out.
  watchdog_.check(t0_ + seconds(2));
  EXPECT_THAT(takeLines(), ElementsAre("expired\t1\t1\tPROEOpen", "killed\t101\txtop.exe", "killed\t100\tkarvo"));
}

TEST_F(WatchdogTest, EndingAnOperationEndsThoseBegunInsideIt) {
  const Handle handle = registerClient();
  // Operation handles count up from 1: outer 1, inner 2, second 3, innermost 4; ending inner does
  // not free 2 for reuse.
  const Handle outer = begin(handle, "PROEGetMemberChildren", 60, t0_);
  const Handle inner = begin(handle, "PROEGetChildren", 60, t0_);
  EXPECT_EQ(watchdog_.endOperation(kClient, handle, inner), S_OK);
  const Handle second = begin(handle, "PROEGetChildren", 60, t0_);
  const Handle innermost = begin(handle, "PROEOpen", 0, t0_);
  // Ending outer also ends everything begun after it that is still open, innermost first: end 4,
  // end 3, end 1.
  EXPECT_EQ(watchdog_.endOperation(kClient, handle, outer), S_OK);
  EXPECT_EQ(watchdog_.endOperation(kClient, handle, second), E_INVALIDARG);  // ended with outer
  EXPECT_THAT(takeLines(), ElementsAre("register\t100\t1\tkarvo", "child\t1\txtop.exe",
                                       "begin\t1\t1\tPROEGetMemberChildren\t60", "begin\t1\t2\tPROEGetChildren\t60",
                                       "end\t1\t2", "begin\t1\t3\tPROEGetChildren\t60", "begin\t1\t4\tPROEOpen\t0",
                                       "end\t1\t4", "end\t1\t3", "end\t1\t1",
                                       "refused\t100\tEndOperation\tunknown operation"));
  EXPECT_EQ(innermost, 4);
  EXPECT_EQ(watchdog_.endOperation(kClient, handle, 0), E_INVALIDARG);
}

TEST_F(WatchdogTest, OperationHandlesAreUniqueAcrossRegistrations) {
  const Handle first = registerClient();
  const Handle second = registerClient();
  EXPECT_NE(first, second);
  const Handle a = begin(first, "A", 0, t0_);
  const Handle b = begin(second, "B", 0, t0_);
  EXPECT_NE(a, b);
  // b was begun under second, so ending it through first is refused although both registrations
  // belong to kClient.
  EXPECT_EQ(watchdog_.endOperation(kClient, first, b), E_INVALIDARG);  // not first's
  EXPECT_EQ(watchdog_.endOperation(kClient, second, b), S_OK);
  EXPECT_EQ(watchdog_.endOperation(kClient, first, a), S_OK);
}

TEST_F(WatchdogTest, ExpiresTheInnermostOperationPastItsLimit) {
  struct Op {
    const char* name;
    LONG limit;
  };
  struct Case {
    std::vector<Op> ops;
    milliseconds after;
    const char* expired;  // null: nothing expires
  };
  // Limits are seconds; 0 or a negative limit never expires. Expiry needs more than the limit: 1 s
  // after a 1 s limit is not expired, 1001 ms is. With both nested operations past their limits
  // the inner is reported.
  const Case cases[] = {
      {{{"A", 0}}, seconds(3600), nullptr},
      {{{"A", -5}}, seconds(3600), nullptr},
      {{{"A", 1}}, seconds(1), nullptr},
      {{{"A", 1}}, milliseconds(1001), "A"},
      {{{"outer", 1}, {"inner", 60}}, seconds(2), "outer"},
      {{{"outer", 60}, {"inner", 1}}, seconds(2), "inner"},
      {{{"outer", 1}, {"inner", 1}}, seconds(2), "inner"},
      {{{"outer", 0}, {"inner", 0}}, seconds(3600), nullptr},
  };
  for (const Case& c : cases) {
    // A new registration per case, since an expiry kills the client and drops its registration.
    const Handle handle = registerClient();
    for (const Op& op : c.ops) begin(handle, op.name, op.limit, t0_);
    takeLines();
    watchdog_.check(t0_ + c.after);
    const std::vector<std::string> lines = takeLines();
    if (!c.expired) {
      EXPECT_THAT(lines, IsEmpty()) << c.ops.front().name;
      EXPECT_EQ(watchdog_.unregisterProcess(kClient, handle), S_OK);
      takeLines();
      continue;
    }
    ASSERT_FALSE(lines.empty()) << c.expired;
    // Handles keep counting across cases, so only the operation name is matched.
    EXPECT_THAT(lines.front(), ::testing::MatchesRegex(std::string("expired\t[0-9]+\t[0-9]+\t") + c.expired));
    tree_.add(kClient, kInit, "karvo", 10);  // back for the next case
    tree_.add(kCad, kClient, "xtop.exe", 11);
  }
}

TEST_F(WatchdogTest, KillsTheProcessAndItsNamedDescendantsOnly) {
  tree_.add(102, kCad, "xtop.exe", 12);          // started by the CAD process
  tree_.add(103, kClient, "helper", 12);         // below, but not under a registered name
  tree_.add(104, kClient, "pro_comm_msg.exe", 12);
  const Handle handle = registerClient();
  EXPECT_EQ(watchdog_.registerChild(kClient, handle, "pro_comm_msg.exe"), S_OK);
  begin(handle, "PROEOpen", 5, t0_);
  takeLines();

  // A 5 s limit is not exceeded at exactly 5 s, so nothing is signalled; at 6 s it is.
  watchdog_.check(t0_ + seconds(5));
  EXPECT_THAT(tree_.signals(), IsEmpty());
  watchdog_.check(t0_ + seconds(6));
  // Stopped before the search, so that it cannot start a child the search misses; its
  // children go first, while it still holds them.
  EXPECT_THAT(tree_.signals(), ElementsAre("stop 100", "kill 101", "kill 102", "kill 104", "kill 100"));
  EXPECT_THAT(takeLines(), ElementsAre("expired\t1\t1\tPROEOpen", "killed\t101\txtop.exe", "killed\t102\txtop.exe",
                                       "killed\t104\tpro_comm_msg.exe", "killed\t100\tkarvo"));
  EXPECT_FALSE(watchdog_.watching());
  // Neither the same-named process outside the client's tree nor the client's child under an
  // unregistered name was killed.
  EXPECT_TRUE(tree_.describe(kUnrelatedCad));
  EXPECT_TRUE(tree_.describe(103));

  // The registration went with the kill.
  watchdog_.check(t0_ + seconds(60));
  EXPECT_THAT(takeLines(), IsEmpty());
}

TEST_F(WatchdogTest, SuspendedOperationsDoNotAge) {
  const Handle handle = registerClient();
  begin(handle, "outer", 2, t0_);
  // outer has used 1 s of its 2 s when suspended, leaving 1 s.
  EXPECT_EQ(watchdog_.suspend(kClient, handle, t0_ + seconds(1)), S_OK);
  begin(handle, "inner", 3, t0_ + seconds(1));  // begun while suspended: its clock waits too
  watchdog_.check(t0_ + seconds(100));
  EXPECT_EQ(watchdog_.resume(kClient, handle, t0_ + seconds(100)), S_OK);
  // Resumed at t0_ + 100 s, outer's deadline is t0_ + 101 s: 100.9 s is inside it, 101.001 s past
  // it. inner only starts aging at 100 s, so its 3 s run to 103 s and outer is reported.
  watchdog_.check(t0_ + milliseconds(100900));
  EXPECT_THAT(tree_.signals(), IsEmpty());
  watchdog_.check(t0_ + milliseconds(101001));
  EXPECT_THAT(takeLines(), ElementsAre("register\t100\t1\tkarvo", "child\t1\txtop.exe", "begin\t1\t1\touter\t2",
                                       "suspend\t1", "begin\t1\t2\tinner\t3", "resume\t1", "expired\t1\t1\touter",
                                       "killed\t101\txtop.exe", "killed\t100\tkarvo"));
}

TEST_F(WatchdogTest, ProcessThatEndsIsDroppedAndItsIdServesNobodyElse) {
  const Handle handle = registerClient();
  begin(handle, "PROEOpen", 1, t0_);
  // The client ends by itself; the next check logs gone for its registration and sends no signal.
  tree_.end(kClient);
  watchdog_.check(t0_ + milliseconds(100));
  EXPECT_FALSE(watchdog_.watching());

  tree_.add(kClient, kInit, "karvo", 20);  // a new process with the same id
  const Handle again = registerClient();
  // The process behind handle 2 ends and another takes its id before any check; the next call with
  // handle 2 logs gone 2, then refuses it as unknown.
  tree_.end(kClient);
  tree_.add(kClient, kInit, "karvo", 30);  // and another, before the watchdog's next check
  Handle op = 0;
  EXPECT_EQ(watchdog_.beginOperation(kClient, again, "PROEOpen", 1, t0_, op), E_INVALIDARG);
  watchdog_.check(t0_ + seconds(10));
  EXPECT_THAT(tree_.signals(), IsEmpty());
  EXPECT_THAT(takeLines(), ElementsAre("register\t100\t1\tkarvo", "child\t1\txtop.exe", "begin\t1\t1\tPROEOpen\t1",
                                       "gone\t1", "register\t100\t2\tkarvo", "child\t2\txtop.exe", "gone\t2",
                                       "refused\t100\tBeginOperation\tunknown handle"));
}

TEST_F(WatchdogTest, RegistrationsOfOneProcessHoldOnePinUntilItEnds) {
  const Handle first = registerClient();
  const Handle second = registerClient();
  const Handle third = registerClient();
  // Three registrations of one process share a single pin.
  EXPECT_EQ(tree_.pinsHeld(), 1);
  EXPECT_EQ(watchdog_.unregisterProcess(kClient, first), S_OK);
  EXPECT_EQ(tree_.pinsHeld(), 1) << "the others still use it";
  begin(third, "PROEOpen", 1, t0_);

  // Without a descriptor a process can be neither held nor read; it learns why.
  tree_.runOutOfDescriptors();
  Handle stranger = 0;
  // kNoDescriptorLeft is returned as the result and logged as out of descriptors; the failed
  // registration takes no pin.
  EXPECT_EQ(watchdog_.registerProcess(kStranger, "stranger", stranger), kNoDescriptorLeft);
  EXPECT_EQ(tree_.pinsHeld(), 1);
  watchdog_.check(t0_ + seconds(2));
  // With descriptors exhausted only the client itself is stopped and killed; kCad gets no signal
  // here.
  EXPECT_THAT(tree_.signals(), ElementsAre("stop 100", "kill 100"));

  // The registrations that were not killed go as soon as the process has ended.
  watchdog_.check(t0_ + seconds(3));
  EXPECT_EQ(tree_.pinsHeld(), 0);
  EXPECT_FALSE(watchdog_.watching());
  const std::vector<std::string> lines = takeLines();
  // Only the last four lines are compared; the earlier ones are registrations and child names.
  EXPECT_THAT(std::vector<std::string>(lines.end() - 4, lines.end()),
              ElementsAre("refused\t110\tRegisterProcess\tout of descriptors", "expired\t3\t1\tPROEOpen",
                          "killed\t100\tkarvo", "gone\t2"));
  EXPECT_EQ(second, 2);
}

TEST_F(WatchdogTest, UnregisteredProcessIsNoLongerWatched) {
  const Handle handle = registerClient();
  begin(handle, "PROEOpen", 1, t0_);
  // An empty child name is refused without affecting the registration.
  EXPECT_EQ(watchdog_.registerChild(kClient, handle, ""), E_INVALIDARG);
  EXPECT_EQ(watchdog_.unregisterProcess(kClient, handle), S_OK);
  EXPECT_FALSE(watchdog_.watching());
  watchdog_.check(t0_ + seconds(10));
  EXPECT_THAT(tree_.signals(), IsEmpty());
  EXPECT_THAT(takeLines(), ElementsAre("register\t100\t1\tkarvo", "child\t1\txtop.exe", "begin\t1\t1\tPROEOpen\t1",
                                       "refused\t100\tRegisterChildProcess\tempty child name", "unregister\t1"));
}

}  // namespace
}  // namespace watchdog
