// The generic adapter against in-process fakes of the specific adapter and the watchdog:
// what it starts, where each operation goes, what it refuses, Exit and recovery.
#include "peers/genericcad/generic_cad_adapter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "karvo/interfaces/objects/co_attribute_list.h"
#include "karvo/interfaces/objects/co_cad_member.h"
#include "karvo/interfaces/objects/co_cad_member_list.h"
#include "peers/genericcad/tests/fake_adapters.h"

namespace genericcad {
namespace {

using automation::Bstr;
using automation::ComPtr;
using testing::FakeAdapterFactory;
using Calls = std::vector<std::string>;

// One forwarded operation: how to call it, what the specific adapter must then have
// received, and the name of that counterpart.
struct Forwarded {
  // Key into the fake's answers map, so a test can set the reply of this one counterpart.
  std::string counterpart;
  std::function<HRESULT(IGenericCADAdapter&)> call;
  // The log entry the fake must record, after the prefix naming which adapter received it: "#1 "
  // for the first one made, "#2 " for the one started after it.
  std::string received;  // after "#N "
};

// Each test gets a fresh factory and generic adapter, so adapter numbering starts at #1 and the
// log starts empty.
class GenericCADAdapterTest : public ::testing::Test {
 protected:
  IGenericCADAdapter& generic() { return *generic_.get(); }
  const Calls& calls() const { return factory_.log->calls; }
  // The log entries from index first on; tests take calls().size() just before an action so that
  // only that action's entries are compared.
  Calls callsSince(std::size_t first) const {
    return {calls().begin() + static_cast<std::ptrdiff_t>(first), calls().end()};
  }

  // The settings a batch gives, then the start.
  void start() {
    ASSERT_EQ(generic().SetLoadPoint(Bstr(u"/lp").get()), S_OK);
    ASSERT_EQ(generic().SetStartFile(kProEngineerCadSystem, Bstr(u"/s.ini").get()), S_OK);
    ASSERT_EQ(generic().InitCADSystem(kProEngineerCadSystem), S_OK);
  }

  // Every operation that goes to the specific adapter, with live objects as arguments.
  std::vector<Forwarded> forwarded() {
    // The lambdas copy this raw pointer; member_ keeps the object alive for the whole test, longer
    // than any returned lambda is used.
    ICoCADMember* m = member_.get();
    return {
        {"Open", [m](IGenericCADAdapter& g) { return g.Open(Bstr(u"/m/a.prt").get(), m); }, "Open /m/a.prt object"},
        {"Close", [](IGenericCADAdapter& g) { return g.Close(Bstr(u"/m/a.prt").get()); }, "Close"},
        {"GetAttributes",
         [this](IGenericCADAdapter& g) { return g.GetAttributes(Bstr(u"/m/a.prt").get(), attributes_.get()); },
         "GetAttributes /m/a.prt object"},
        {"Restart", [](IGenericCADAdapter& g) { return g.Restart(); }, "Restart"},
        {"OpenMember", [m](IGenericCADAdapter& g) { return g.OpenMember(m); }, "OpenMember object"},
        {"GetMemberChildren",
         [this](IGenericCADAdapter& g) { return g.GetMemberChildren(member_.get(), children_.get()); },
         "GetMemberChildren object object"},
        {"Erase", [](IGenericCADAdapter& g) { return g.Erase(Bstr(u"/m/a.prt").get()); }, "Erase"},
        {"DesignateParameter", [m](IGenericCADAdapter& g) { return g.DesignateParameter(m, Bstr(u"MATERIAL").get()); },
         "DesignateParameter object MATERIAL"},
        {"Save", [m](IGenericCADAdapter& g) { return g.Save(m); }, "Save object"},
        {"CreateParameter", [m](IGenericCADAdapter& g) { return g.CreateParameter(m, Bstr(u"COLOR").get()); },
         "CreateParameter object COLOR"},
        {"SetParameterValue",
         [m](IGenericCADAdapter& g) { return g.SetParameterValue(m, Bstr(u"COLOR").get(), Bstr(u"red").get()); },
         "SetParameterValue object COLOR red"},
        // Absent arguments are the specific adapter's to judge.
        {"CreateParameter", [](IGenericCADAdapter& g) { return g.CreateParameter(nullptr, nullptr); },
         "CreateParameter null (null)"},
    };
  }

  FakeAdapterFactory factory_;
  // factory_ is declared first, so it is built before generic_ and destroyed after it, as
  // GenericCADAdapter requires of its factory.
  ComPtr<GenericCADAdapter> generic_ = automation::make<GenericCADAdapter>(factory_);
  // Live in-process objects, so forwarded calls carry real interface pointers; the fake logs each
  // as "object".
  ComPtr<ICoCADMember> member_{automation::make<karvo::objects::CoCADMember>().get()};
  ComPtr<ICoAttributeList> attributes_{automation::make<karvo::objects::CoAttributeList>().get()};
  ComPtr<ICoCADMemberList> children_{automation::make<karvo::objects::CoCADMemberList>().get()};
};

TEST_F(GenericCADAdapterTest, InitCADSystemHandsANewAdapterItsWatchdogStartFileAndLoadPoint) {
  const struct {
    // A null setting means its setter is never called; the start then passes a null text, logged
    // "(null)", while an empty text is logged with nothing after the name.
    const char16_t* loadpoint;  // null: not given
    const char16_t* startfile;
    Calls expected;
  } cases[] = {
      {u"/lp", u"/s.ini", {"#1 SetWatchdog object", "#1 SetStartFile /s.ini", "#1 Init /lp"}},
      {nullptr, nullptr, {"#1 SetWatchdog object", "#1 SetStartFile (null)", "#1 Init (null)"}},
      {u"", u"", {"#1 SetWatchdog object", "#1 SetStartFile", "#1 Init"}},
  };
  // A factory per case, so each case's adapter is #1 and made counts only that case's starts.
  for (const auto& c : cases) {
    FakeAdapterFactory factory;
    auto adapter = automation::make<GenericCADAdapter>(factory);
    EXPECT_EQ(adapter->InitCADSystems(), S_OK);
    if (c.loadpoint) {
      EXPECT_EQ(adapter->SetLoadPoint(Bstr(c.loadpoint).get()), S_OK);
    }
    if (c.startfile) {
      EXPECT_EQ(adapter->SetStartFile(kProEngineerCadSystem, Bstr(c.startfile).get()), S_OK);
    }
    // Storing settings alone must create nothing; the first log entries appear only with
    // InitCADSystem.
    EXPECT_TRUE(factory.log->calls.empty()) << "nothing starts before InitCADSystem";
    EXPECT_EQ(adapter->InitCADSystem(kProEngineerCadSystem), S_OK);
    EXPECT_EQ(factory.log->calls, c.expected);
    EXPECT_EQ(factory.made, 1);
  }
}

TEST_F(GenericCADAdapterTest, EachOperationGoesToItsCounterpartAndGivesItsAnswer) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Each operation gets its own answer, one above the last, so an operation forwarded to the wrong
  // counterpart or given another's answer shows up as a mismatch.
  HRESULT answer = makeHresult(0x80040200);
  for (const Forwarded& f : forwarded()) {
    SCOPED_TRACE(f.received);
    factory_.log->answers[f.counterpart] = ++answer;
    const std::size_t before = calls().size();
    EXPECT_EQ(f.call(generic()), answer);
    // Exactly one entry, on adapter #1: no extra calls and no restart.
    EXPECT_EQ(callsSince(before), Calls{"#1 " + f.received});
  }
  factory_.log->answers["Save"] = S_FALSE;
  EXPECT_EQ(generic().Save(member_.get()), S_FALSE) << "a success other than S_OK is passed on too";
  // None of the answers above is a lost process, so the first adapter stays in use throughout.
  EXPECT_EQ(factory_.made, 1) << "failures other than a lost process keep the adapter";
}

TEST_F(GenericCADAdapterTest, CallsBeforeInitCADSystemAreRefused) {
  // No start: every operation and Exit answer kNotStarted without creating or calling anything.
  for (const Forwarded& f : forwarded()) EXPECT_EQ(f.call(generic()), kNotStarted) << f.received;
  EXPECT_EQ(generic().Exit(), kNotStarted);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(factory_.made, 0);
}

TEST_F(GenericCADAdapterTest, OnlyCadSystemSevenIsServed) {
  // Ids on both sides of 7, zero and a negative one; each is refused before the link sees it.
  for (const LONG id : {0, 2, 3, 4, 6, 8, -7}) {
    EXPECT_EQ(generic().InitCADSystem(id), E_INVALIDARG) << id;
    EXPECT_EQ(generic().SetStartFile(id, Bstr(u"/other.ini").get()), E_INVALIDARG) << id;
  }
  EXPECT_EQ(factory_.made, 0);
  ASSERT_NO_FATAL_FAILURE(start());
  const std::size_t before = calls().size();
  // After a successful start, a wrong id still reaches nothing: no log entry and no replacement.
  EXPECT_EQ(generic().SetStartFile(3, Bstr(u"/other.ini").get()), E_INVALIDARG);
  EXPECT_EQ(generic().InitCADSystem(3), E_INVALIDARG);
  EXPECT_TRUE(callsSince(before).empty());
  // Close still goes to adapter #1, showing the refused calls did not disturb the link.
  EXPECT_EQ(generic().Close(nullptr), S_OK) << "the started adapter is kept";
}

TEST_F(GenericCADAdapterTest, UnusedSlotsAnswerNotImplemented) {
  const std::function<HRESULT(IGenericCADAdapter&)> unused[] = {
      [](IGenericCADAdapter& g) { return g.Reserved13(); }, [](IGenericCADAdapter& g) { return g.Reserved15(); },
      [](IGenericCADAdapter& g) { return g.Reserved16(); }, [](IGenericCADAdapter& g) { return g.Reserved18(); },
      [](IGenericCADAdapter& g) { return g.Reserved19(); }, [](IGenericCADAdapter& g) { return g.Reserved20(); },
  };
  // Run once idle and once started: the slots answer E_NOTIMPL either way and never touch the
  // specific adapter.
  for (const bool started : {false, true}) {
    if (started) {
      ASSERT_NO_FATAL_FAILURE(start());
    }
    const std::size_t before = calls().size();
    for (const auto& call : unused) EXPECT_EQ(call(generic()), E_NOTIMPL) << (started ? "started" : "not started");
    EXPECT_TRUE(callsSince(before).empty());
  }
}

TEST_F(GenericCADAdapterTest, ExitEndsTheAdapterAndForgetsIt) {
  const struct {
    HRESULT exitAnswer;
    HRESULT expected;
  } cases[] = {
      {RPC_E_DISCONNECTED, S_OK},        // the process ended under the call, as it should
      {RPC_S_SERVER_UNAVAILABLE, S_OK},  // it had gone already
      {S_OK, S_OK},
      {E_FAIL, E_FAIL},
  };
  // A fresh factory per case, so the expectations below concern only this case's adapter #1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exitAnswer);
    FakeAdapterFactory factory;
    auto adapter = automation::make<GenericCADAdapter>(factory);
    ASSERT_EQ(adapter->InitCADSystem(kProEngineerCadSystem), S_OK);
    factory.log->answers["Exit"] = c.exitAnswer;
    EXPECT_EQ(adapter->Exit(), c.expected);
    EXPECT_EQ(factory.log->calls.back(), "#1 Exit");
    // Even when Exit fails with E_FAIL the link has already forgotten its adapter, so none is held
    // afterwards.
    EXPECT_EQ(*factory.alive, 0) << "the adapter is released";
    // Idle after Exit: operations and a second Exit answer kNotStarted, and nothing new is made.
    EXPECT_EQ(adapter->Open(Bstr(u"/m/a.prt").get(), member_.get()), kNotStarted);
    EXPECT_EQ(adapter->Exit(), kNotStarted);
    EXPECT_EQ(factory.made, 1);
  }
}

TEST_F(GenericCADAdapterTest, CallAfterTheAdapterDiedStartsANewOneFirst) {
  for (const HRESULT death : {RPC_E_DISCONNECTED, RPC_S_SERVER_UNAVAILABLE}) {
    SCOPED_TRACE(death);
    FakeAdapterFactory factory;
    auto adapter = automation::make<GenericCADAdapter>(factory);
    adapter->SetLoadPoint(Bstr(u"/lp").get());
    adapter->SetStartFile(kProEngineerCadSystem, Bstr(u"/s.ini").get());
    ASSERT_EQ(adapter->InitCADSystem(kProEngineerCadSystem), S_OK);
    // The fake answers Open with this death code, so the link marks its adapter lost.
    factory.log->answers["Open"] = death;
    EXPECT_EQ(adapter->Open(Bstr(u"/m/hung.prt").get(), member_.get()), death) << "the failing call fails";
    EXPECT_EQ(factory.made, 1) << "nothing is started before the next call";
    // Cleared so the restart's SetWatchdog, SetStartFile and Init succeed on adapter #2.
    factory.log->answers.clear();
    const std::size_t before = factory.log->calls.size();
    EXPECT_EQ(adapter->Open(Bstr(u"/m/good.prt").get(), member_.get()), S_OK);
    // The new adapter gets the stored settings in start() order before the Open that triggered it.
    EXPECT_EQ(Calls(factory.log->calls.begin() + static_cast<std::ptrdiff_t>(before), factory.log->calls.end()),
              (Calls{"#2 SetWatchdog object", "#2 SetStartFile /s.ini", "#2 Init /lp", "#2 Open /m/good.prt object"}));
    // Marking the adapter lost dropped the link's reference to #1, so only #2 is held.
    EXPECT_EQ(*factory.alive, 1) << "the dead adapter is released";
    EXPECT_EQ(adapter->Close(nullptr), S_OK);
    EXPECT_EQ(factory.log->calls.back(), "#2 Close");
  }
}

TEST_F(GenericCADAdapterTest, FailedRestartAfterADeathIsTriedAgainByTheNextCall) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Adapter #1 now answers as a dead process, as the next Save shows.
  factory_.log->dead.insert(1);
  EXPECT_EQ(generic().Save(member_.get()), RPC_E_DISCONNECTED);
  // Creation is refused, so the second Save answers that failure and the link stays lost.
  factory_.adapterAnswer = CO_E_SERVER_EXEC_FAILURE;
  EXPECT_EQ(generic().Save(member_.get()), CO_E_SERVER_EXEC_FAILURE);
  factory_.adapterAnswer = S_OK;
  // The next adapter fails its first call during the start; the refused creation made no adapter,
  // so this is #2, and the link stays lost again.
  factory_.log->dead.insert(2);  // dies while it starts
  EXPECT_EQ(generic().Save(member_.get()), RPC_E_DISCONNECTED);
  const std::size_t before = calls().size();
  EXPECT_EQ(generic().Save(member_.get()), S_OK);
  // The fourth Save starts #3 with the stored settings, then saves on it.
  EXPECT_EQ(callsSince(before),
            (Calls{"#3 SetWatchdog object", "#3 SetStartFile /s.ini", "#3 Init /lp", "#3 Save object"}));
  // Neither #1 nor the half-started #2 is still held.
  EXPECT_EQ(*factory_.alive, 1);
}

TEST_F(GenericCADAdapterTest, FailedStartLeavesNothingStarted) {
  const struct {
    const char* step;
    HRESULT adapterAnswer, watchdogAnswer;
    const char* failingOperation;  // of the new adapter; null: none
  } cases[] = {
      {"adapter", REGDB_E_CLASSNOTREG, S_OK, nullptr},
      {"watchdog", S_OK, CO_E_SERVER_EXEC_FAILURE, nullptr},
      {"SetWatchdog", S_OK, S_OK, "SetWatchdog"},
      {"SetStartFile", S_OK, S_OK, "SetStartFile"},
      {"Init", S_OK, S_OK, "Init"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    FakeAdapterFactory factory;
    factory.adapterAnswer = c.adapterAnswer;
    factory.watchdogAnswer = c.watchdogAnswer;
    const HRESULT failure = makeHresult(0x80040300);
    if (c.failingOperation) factory.log->answers[c.failingOperation] = failure;
    auto adapter = automation::make<GenericCADAdapter>(factory);
    // The first failing step decides the answer: adapter creation, then watchdog creation, then
    // the operation the fake was told to fail.
    const HRESULT expected = FAILED(c.adapterAnswer)    ? c.adapterAnswer
                             : FAILED(c.watchdogAnswer) ? c.watchdogAnswer
                                                        : failure;
    EXPECT_EQ(adapter->InitCADSystem(kProEngineerCadSystem), expected);
    // A partly started adapter is released when the start fails.
    EXPECT_EQ(*factory.alive, 0);
    const std::size_t before = factory.log->calls.size();
    // The link is idle after a failed start, so Close is refused and logs nothing.
    EXPECT_EQ(adapter->Close(nullptr), kNotStarted);
    EXPECT_EQ(factory.log->calls.size(), before);
  }
}

TEST_F(GenericCADAdapterTest, ExitAfterTheAdapterDiedStartsNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  factory_.log->dead.insert(1);
  EXPECT_EQ(generic().Erase(nullptr), RPC_E_DISCONNECTED);
  // Exit on a lost adapter succeeds without starting one to end; afterwards the link is idle, not
  // lost.
  EXPECT_EQ(generic().Exit(), S_OK);
  EXPECT_EQ(factory_.made, 1);
  EXPECT_EQ(generic().Erase(nullptr), kNotStarted);
}

TEST_F(GenericCADAdapterTest, SettingsGivenLaterServeTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::size_t before = calls().size();
  EXPECT_EQ(generic().SetStartFile(kProEngineerCadSystem, Bstr(u"/other.ini").get()), S_OK);
  EXPECT_EQ(generic().SetLoadPoint(Bstr(u"/lp2").get()), S_OK);
  // The start file reaches the running adapter at once; the load point is only stored, so it logs
  // nothing.
  EXPECT_EQ(callsSince(before), Calls{"#1 SetStartFile /other.ini"}) << "the running adapter gets the start file";
  factory_.log->dead.insert(1);
  EXPECT_EQ(generic().Restart(), RPC_E_DISCONNECTED);
  before = calls().size();
  EXPECT_EQ(generic().Restart(), S_OK);
  // After the death, adapter #2 starts with both newer settings.
  EXPECT_EQ(callsSince(before),
            (Calls{"#2 SetWatchdog object", "#2 SetStartFile /other.ini", "#2 Init /lp2", "#2 Restart"}));
}

TEST_F(GenericCADAdapterTest, SecondInitCADSystemReplacesTheAdapter) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(generic().InitCADSystem(kProEngineerCadSystem), S_OK);
  // The second start drops #1 before making #2, so two were made but one is alive.
  EXPECT_EQ(factory_.made, 2);
  EXPECT_EQ(*factory_.alive, 1);
  EXPECT_EQ(generic().Erase(nullptr), S_OK);
  EXPECT_EQ(calls().back(), "#2 Erase");
}

TEST_F(GenericCADAdapterTest, OnlyTheAdapterThatDiedIsMarkedLost) {
  ASSERT_NO_FATAL_FAILURE(start());
  factory_.log->dead.insert(1);
  // While the call to the dying adapter waits, another call starts a new one.
  factory_.log->during["Open"] = [this] { EXPECT_EQ(generic().InitCADSystem(kProEngineerCadSystem), S_OK); };
  // Open still returns #1's death answer, but the link now holds #2, so forward does not mark it
  // lost.
  EXPECT_EQ(generic().Open(Bstr(u"/m/a.prt").get(), member_.get()), RPC_E_DISCONNECTED);
  EXPECT_EQ(factory_.made, 2);
  EXPECT_EQ(generic().Close(nullptr), S_OK);
  EXPECT_EQ(calls().back(), "#2 Close") << "the new adapter is used, not replaced";
  // Close went to #2 without another start.
  EXPECT_EQ(factory_.made, 2);
}

}  // namespace
}  // namespace genericcad
