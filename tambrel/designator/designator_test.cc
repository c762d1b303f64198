/*
 * Tests Designator against a strict gMock client, checking the exact order of client calls, the
 * boolean result, and the lines written to the designate log and to standard output. Each test
 * runs in its own scratch directory: SetUp moves the working directory there, writes an empty ini
 * and opens the log files, and designateLog later reads designate.log from that directory.
 * consoleOf captures stdout around the call under test. Log-file lines carry a
 * "Designator.<method>..." prefix that console lines lack, while warnings and errors gain
 * "WARNING: " or "ERROR: " in both. A subclass blocks the log file to observe the console
 * fallback.
 */
#include "tambrel/designator/designator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/cad_member.h"
#include "platform/system/tests/scratch_directory.h"
#include "tambrel/client/cad_adapter_client.h"
#include "tambrel/client/mock_cad_adapter_client.h"
#include "tambrel/client/client_error.h"
#include "tambrel/driver/log.h"

namespace tambrel {
namespace {

namespace fs = std::filesystem;
using client::OptionalText;
using client::testing::MockCADAdapterClient;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Ref;
using ::testing::StrictMock;
using ::testing::Throw;

// A present text, as the designator hands names and values to the client.
OptionalText text(const char* value) { return OptionalText(value); }

// This is a mixed-case path, and kLowerFile is its lower-case form. doPerformParamActions passes
// the lower-case form to the client and writes it in its messages, while the single operations
// keep whatever name they are given.
constexpr const char* kFile = "C:\\Models\\Bolt.PRT";
constexpr const char* kLowerFile = "c:\\models\\bolt.prt";

// Each test runs in its own temporary directory with an empty tambrel.ini and the log
// files opened there; the designate log is read back after the logs are closed.
class DesignatorTest : public ::testing::Test {
 protected:
  // The ini and the logs are set up only after the working directory is the scratch directory,
  // which is where designateLog looks for designate.log. prepareDirectory runs in between so that
  // a subclass can change that directory first.
  void SetUp() override {
    // The previous directory is saved so that TearDown can restore it; otherwise later tests would
    // start inside this test's scratch directory.
    previousDirectory_ = fs::current_path();
    directory_ = scratch_.path();
    fs::current_path(directory_);
    const fs::path ini = directory_ / "tambrel.ini";
    // Constructing the stream and closing it at once leaves a zero-length ini file.
    std::ofstream(ini).close();
    prepareDirectory();
    // An ASSERT in SetUp stops the test before its body when the logs cannot be opened.
    ASSERT_TRUE(initLogFiles(ini.string()));
  }

  void TearDown() override {
    // This is called even when designateLog has already closed the logs, so a test that never
    // reads the log still closes them before the directory is restored.
    closeLogFiles();
    fs::current_path(previousDirectory_);
  }

  // Lets a test change the directory before the logs are opened.
  virtual void prepareDirectory() {}

  // The lines of the designate log, read after the logs are closed.
  std::vector<std::string> designateLog() {
    closeLogFiles();
    std::ifstream in(directory_ / "designate.log");
    std::vector<std::string> lines;
    // getline drops each newline. If the file is absent, the stream fails at once and the result
    // is an empty vector.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Runs `action` with standard output captured; the lines written to it. An exception
  // escaping `action` ends the capture first, so that the test fails in the open.
  template <class Action>
  static std::vector<std::string> consoleOf(Action&& action) {
    ::testing::internal::CaptureStdout();
    try {
      action();
    } catch (...) {
      // GetCapturedStdout both ends the capture and returns the text. Writing that text back keeps
      // any partial output visible next to the failure.
      std::fputs(::testing::internal::GetCapturedStdout().c_str(), stdout);
      throw;
    }
    std::istringstream in(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    // A final line without a trailing newline is still returned as a line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // This member is built with the fixture, before SetUp runs, so its path is ready when SetUp
  // moves into it.
  ktsys::testing::ScratchDirectory scratch_{"tambrel_designator_test"};
  fs::path directory_;
  fs::path previousDirectory_;
  // StrictMock fails the test on any client call without a matching EXPECT_CALL. Tests that set no
  // expectations therefore also prove that no client call was made.
  StrictMock<MockCADAdapterClient> client_;
  // Pointer parameters are matched with &member_ and reference parameters with Ref(member_), which
  // checks identity rather than equality.
  common::CadMember member_;
};

// InSequence pins the order: add, set and designate for each new parameter, then the
// designate-only names after all of them. Two parameters show the grouping per parameter, rather
// than all adds first.
TEST_F(DesignatorTest, AddsSetsAndDesignatesInOrderNamingTheLowerCaseFile) {
  {
    InSequence order;
    EXPECT_CALL(client_, CreateAttribute(&member_, Eq(text("P1"))));
    EXPECT_CALL(client_, SetAttribute(&member_, Eq(text("P1")), Eq(text("10"))));
    EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("P1"))));
    EXPECT_CALL(client_, CreateAttribute(&member_, Eq(text("P2"))));
    EXPECT_CALL(client_, SetAttribute(&member_, Eq(text("P2")), Eq(text("20"))));
    EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("P2"))));
    EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("D1"))));
  }
  // result starts false, so a true can only come from the call.
  bool result = false;
  const auto console = consoleOf([&] {
    result = Designator::doPerformParamActions(&client_, &member_, {"D1"}, {"P1", "P2"}, {"10", "20"}, kFile, true);
  });
  EXPECT_TRUE(result);
  // Each console line equals the matching log line without its "Designator.<method>..." prefix.
  EXPECT_THAT(designateLog(),
              ElementsAre("Designator.addParameter...Adding P1 to file c:\\models\\bolt.prt",
                          "Designator.setParameter...Setting P1 to value 10 for file c:\\models\\bolt.prt",
                          "Designator.designateParameter...Designating P1 for file c:\\models\\bolt.prt",
                          "Designator.addParameter...Adding P2 to file c:\\models\\bolt.prt",
                          "Designator.setParameter...Setting P2 to value 20 for file c:\\models\\bolt.prt",
                          "Designator.designateParameter...Designating P2 for file c:\\models\\bolt.prt",
                          "Designator.designateParameter...Designating D1 for file c:\\models\\bolt.prt"));
  EXPECT_THAT(console, ElementsAre("Adding P1 to file c:\\models\\bolt.prt",
                                   "Setting P1 to value 10 for file c:\\models\\bolt.prt",
                                   "Designating P1 for file c:\\models\\bolt.prt",
                                   "Adding P2 to file c:\\models\\bolt.prt",
                                   "Setting P2 to value 20 for file c:\\models\\bolt.prt",
                                   "Designating P2 for file c:\\models\\bolt.prt",
                                   "Designating D1 for file c:\\models\\bolt.prt"));
}

// Two names with one value: the mismatch check skips both additions, not just the unmatched second
// one.
TEST_F(DesignatorTest, SizeMismatchSkipsTheAdditionsButNotTheDesignations) {
  EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("D1"))));
  bool result = false;
  const auto console = consoleOf([&] {
    result = Designator::doPerformParamActions(&client_, &member_, {"D1"}, {"P1", "P2"}, {"10"}, kFile, true);
  });
  // The result stays true because no set or designate was refused. The mismatch alone does not
  // count as a failure.
  EXPECT_TRUE(result);
  EXPECT_THAT(designateLog(),
              ElementsAre("Designator.doPerformParamActions...ERROR: new_parameters.size() different from "
                          "values.size(), unable to add parameters",
                          "Designator.designateParameter...Designating D1 for file c:\\models\\bolt.prt"));
  EXPECT_THAT(console, ElementsAre("ERROR: new_parameters.size() different from values.size(), unable to add "
                                   "parameters",
                                   "Designating D1 for file c:\\models\\bolt.prt"));
}

TEST_F(DesignatorTest, RefusedCreateAttributeIsLoggedAndTheParameterIsStillSetAndDesignated) {
  {
    InSequence order;
    // CreateAttributeError is a ClientError, so addParameter catches it, logs a WARNING, and the
    // loop carries on with set and designate for P1.
    EXPECT_CALL(client_, CreateAttribute(&member_, Eq(text("P1"))))
        .WillOnce(Throw(client::CreateAttributeError("Could not create attribute %s", "P1")));
    EXPECT_CALL(client_, SetAttribute(&member_, Eq(text("P1")), Eq(text("10"))));
    EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("P1"))));
  }
  bool result = false;
  const auto console = consoleOf([&] {
    result = Designator::doPerformParamActions(&client_, &member_, {}, {"P1"}, {"10"}, kFile, true);
  });
  // The add result is ignored in the loop, so the refused create still leaves the result true.
  EXPECT_TRUE(result);
  EXPECT_THAT(designateLog(),
              ElementsAre("Designator.addParameter...Adding P1 to file c:\\models\\bolt.prt",
                          "Designator.addParameter...WARNING: Unable to add param P1 to file c:\\models\\bolt.prt",
                          "Designator.setParameter...Setting P1 to value 10 for file c:\\models\\bolt.prt",
                          "Designator.designateParameter...Designating P1 for file c:\\models\\bolt.prt"));
  EXPECT_THAT(console, ElementsAre("Adding P1 to file c:\\models\\bolt.prt",
                                   "WARNING: Unable to add param P1 to file c:\\models\\bolt.prt",
                                   "Setting P1 to value 10 for file c:\\models\\bolt.prt",
                                   "Designating P1 for file c:\\models\\bolt.prt"));
}

// Set and designate each throw once. Both are logged as ERROR, D1 is still designated, and the
// result is false. The already lower-case "f.prt" passes through unchanged.
TEST_F(DesignatorTest, RefusedSetAndDesignateAreLoggedAsErrorsAndTheOthersGoOnButTheModelIsNotDone) {
  {
    InSequence order;
    EXPECT_CALL(client_, CreateAttribute(&member_, Eq(text("P1"))));
    EXPECT_CALL(client_, SetAttribute(&member_, Eq(text("P1")), Eq(text("10"))))
        .WillOnce(Throw(client::SetAttributeError("Could not set attribute %s", "P1")));
    EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("P1"))))
        .WillOnce(Throw(client::DesignateError("Error designating parameter, name = %s", "P1")));
    EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("D1"))));
  }
  bool result = false;
  const auto console = consoleOf([&] {
    result = Designator::doPerformParamActions(&client_, &member_, {"D1"}, {"P1"}, {"10"}, "f.prt", true);
  });
  EXPECT_FALSE(result);
  EXPECT_THAT(designateLog(),
              ElementsAre("Designator.addParameter...Adding P1 to file f.prt",
                          "Designator.setParameter...Setting P1 to value 10 for file f.prt",
                          "Designator.setParameter...ERROR: Unable to set param P1 to 10 for file f.prt",
                          "Designator.designateParameter...Designating P1 for file f.prt",
                          "Designator.designateParameter...ERROR: Unable to designate parameter P1 for file f.prt",
                          "Designator.designateParameter...Designating D1 for file f.prt"));
  EXPECT_THAT(console, ElementsAre("Adding P1 to file f.prt", "Setting P1 to value 10 for file f.prt",
                                   "ERROR: Unable to set param P1 to 10 for file f.prt",
                                   "Designating P1 for file f.prt",
                                   "ERROR: Unable to designate parameter P1 for file f.prt",
                                   "Designating D1 for file f.prt"));
}

// Each single operation returns true when its client call returns normally. consoleOf only keeps
// the output out of the test log, and its lines are not checked here.
TEST_F(DesignatorTest, SingleOperationsReturnTheirFlags) {
  EXPECT_CALL(client_, CreateAttribute(&member_, Eq(text("P1"))));
  EXPECT_CALL(client_, SetAttribute(&member_, Eq(text("P1")), Eq(text("v"))));
  EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("P1"))));
  consoleOf([&] {
    EXPECT_TRUE(Designator::addParameter(&client_, &member_, "P1", "Mixed.PRT"));
    EXPECT_TRUE(Designator::setParameter(&client_, &member_, "P1", "v", "Mixed.PRT"));
    EXPECT_TRUE(Designator::designateParameter(&client_, &member_, "P1", "Mixed.PRT"));
  });
  // The single operations name the file as they receive it.
  EXPECT_THAT(designateLog(), ElementsAre("Designator.addParameter...Adding P1 to file Mixed.PRT",
                                          "Designator.setParameter...Setting P1 to value v for file Mixed.PRT",
                                          "Designator.designateParameter...Designating P1 for file Mixed.PRT"));
}

// This is the same throw as in the loop test, seen from addParameter alone: it returns false
// rather than throwing.
TEST_F(DesignatorTest, RefusedCreateAttributeMakesAddParameterFalse) {
  EXPECT_CALL(client_, CreateAttribute(&member_, Eq(text("P1"))))
      .WillOnce(Throw(client::CreateAttributeError("Could not create attribute %s", "P1")));
  consoleOf([&] { EXPECT_FALSE(Designator::addParameter(&client_, &member_, "P1", "f.prt")); });
}

// Each guard returns before logging, so neither the console nor the log receives anything.
// StrictMock confirms that no client call is made.
TEST_F(DesignatorTest, EmptyFileNameOrAbsentClientOrMemberCallsAndLogsNothing) {
  const auto console = consoleOf([&] {
    EXPECT_FALSE(Designator::addParameter(&client_, &member_, "P1", ""));
    EXPECT_FALSE(Designator::setParameter(&client_, &member_, "P1", "1", ""));
    EXPECT_FALSE(Designator::designateParameter(&client_, &member_, "P1", ""));
    EXPECT_FALSE(Designator::addParameter(nullptr, &member_, "P1", "f.prt"));
    EXPECT_FALSE(Designator::setParameter(nullptr, &member_, "P1", "1", "f.prt"));
    EXPECT_FALSE(Designator::designateParameter(nullptr, &member_, "P1", "f.prt"));
    EXPECT_FALSE(Designator::addParameter(&client_, nullptr, "P1", "f.prt"));
    EXPECT_FALSE(Designator::setParameter(&client_, nullptr, "P1", "1", "f.prt"));
    EXPECT_FALSE(Designator::designateParameter(&client_, nullptr, "P1", "f.prt"));
  });
  EXPECT_THAT(console, IsEmpty());
  EXPECT_THAT(designateLog(), IsEmpty());
}

// With add false the size check never runs, so the mismatched lists log no error and only D1 and
// D2 are designated.
TEST_F(DesignatorTest, AddFlagClearedIgnoresTheNewParametersEvenWhenTheListsDiffer) {
  EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("D1"))));
  EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("D2"))));
  bool result = false;
  consoleOf([&] {
    result = Designator::doPerformParamActions(&client_, &member_, {"D1", "D2"}, {"P1", "P2"}, {"10"}, kFile, false);
  });
  EXPECT_TRUE(result);
  EXPECT_THAT(designateLog(),
              ElementsAre("Designator.designateParameter...Designating D1 for file c:\\models\\bolt.prt",
                          "Designator.designateParameter...Designating D2 for file c:\\models\\bolt.prt"));
}

// With empty lists, done starts true and no action changes it. StrictMock confirms that no client
// call is made.
TEST_F(DesignatorTest, NothingToDoIsTrueWithoutCallsOrMessages) {
  bool result = false;
  const auto console =
      consoleOf([&] { result = Designator::doPerformParamActions(&client_, &member_, {}, {}, {}, kFile, true); });
  EXPECT_TRUE(result);
  EXPECT_THAT(console, IsEmpty());
  EXPECT_THAT(designateLog(), IsEmpty());
}

// With a null member, Open is called with kLowerFile, and the returned pointer is recorded in
// opened. Each later action checks that it receives that same pointer.
TEST_F(DesignatorTest, AbsentMemberIsOpenedByTheLowerCaseNameAndUsed) {
  const common::CadMember* opened = nullptr;
  {
    InSequence order;
    EXPECT_CALL(client_, Open(Eq(text(kLowerFile)))).WillOnce([&](OptionalText) {
      auto member = std::make_unique<common::CadMember>();
      opened = member.get();
      return member;
    });
    // The wildcard is needed because the address is only known after Open runs; the action
    // compares it instead.
    EXPECT_CALL(client_, CreateAttribute(::testing::_, Eq(text("P1"))))
        .WillOnce([&](const common::CadMember* m, OptionalText) { EXPECT_EQ(m, opened); });
    EXPECT_CALL(client_, SetAttribute(::testing::_, Eq(text("P1")), Eq(text("10"))))
        .WillOnce([&](const common::CadMember* m, OptionalText, OptionalText) { EXPECT_EQ(m, opened); });
    EXPECT_CALL(client_, DesignateParameter(::testing::_, Eq(text("P1"))))
        .WillOnce([&](const common::CadMember& m, OptionalText) { EXPECT_EQ(&m, opened); });
    EXPECT_CALL(client_, DesignateParameter(::testing::_, Eq(text("D1"))))
        .WillOnce([&](const common::CadMember& m, OptionalText) { EXPECT_EQ(&m, opened); });
  }
  bool result = false;
  consoleOf([&] {
    result = Designator::doPerformParamActions(&client_, nullptr, {"D1"}, {"P1"}, {"10"}, kFile, true);
  });
  EXPECT_TRUE(result);
  // opened still holds the address after the member was freed on return. It is only compared with
  // null, never dereferenced.
  EXPECT_NE(opened, nullptr);
}

// OpenError is a ClientError thrown outside any single operation, so the ClientError handler in
// doPerformParamActions logs it. The message carries the file name as received, in mixed case,
// then the error's own message, which names the lower-case file.
TEST_F(DesignatorTest, OpenFailureIsLoggedWithTheReceivedFileNameAndMakesTheResultFalse) {
  EXPECT_CALL(client_, Open(Eq(text(kLowerFile))))
      .WillOnce(Throw(client::OpenError("Error opening file named %s", kLowerFile)));
  // result starts true, so a false can only come from the call.
  bool result = true;
  const auto console = consoleOf([&] {
    result = Designator::doPerformParamActions(&client_, nullptr, {"D1"}, {"P1"}, {"10"}, kFile, true);
  });
  EXPECT_FALSE(result);
  EXPECT_THAT(designateLog(),
              ElementsAre("Designator.doPerformParamActions...ERROR: Error while processing file  "
                          "C:\\Models\\Bolt.PRT:Error opening file named c:\\models\\bolt.prt"));
  EXPECT_THAT(console, ElementsAre("ERROR: Error while processing file  C:\\Models\\Bolt.PRT:Error opening file "
                                   "named c:\\models\\bolt.prt"));
}

TEST_F(DesignatorTest, OtherExceptionEndsTheActionsWithTheUnknownErrorMessage) {
  // runtime_error is not a ClientError, so addParameter lets it through to the catch-all. The set
  // and the D1 designation never happen, and StrictMock would fail the test if either did.
  EXPECT_CALL(client_, CreateAttribute(&member_, Eq(text("P1")))).WillOnce(Throw(std::runtime_error("boom")));
  bool result = true;
  const auto console = consoleOf([&] {
    result = Designator::doPerformParamActions(&client_, &member_, {"D1"}, {"P1"}, {"10"}, kFile, true);
  });
  EXPECT_FALSE(result);
  EXPECT_THAT(designateLog(),
              ElementsAre("Designator.addParameter...Adding P1 to file c:\\models\\bolt.prt",
                          "Designator.doPerformParamActions...ERROR: Unknown error while performing parameter "
                          "actions!"));
  EXPECT_THAT(console, ElementsAre("Adding P1 to file c:\\models\\bolt.prt",
                                   "ERROR: Unknown error while performing parameter actions!"));
}

// Throwing an int from Open shows that the catch-all also handles values that are not exceptions.
// The log holds only the unknown-error line.
TEST_F(DesignatorTest, ExceptionOfAnyTypeFromOpenIsAnUnknownError) {
  EXPECT_CALL(client_, Open(Eq(text(kLowerFile)))).WillOnce([](OptionalText) -> std::unique_ptr<common::CadMember> {
    throw 42;
  });
  bool result = true;
  consoleOf([&] { result = Designator::doPerformParamActions(&client_, nullptr, {"D1"}, {}, {}, kFile, false); });
  EXPECT_FALSE(result);
  EXPECT_THAT(designateLog(), ElementsAre("Designator.doPerformParamActions...ERROR: Unknown error while "
                                          "performing parameter actions!"));
}

// Outside doPerformParamActions there is no catch-all, so an exception other than ClientError
// reaches the caller.
TEST_F(DesignatorTest, SingleOperationsLetOtherExceptionsThrough) {
  EXPECT_CALL(client_, CreateAttribute(&member_, Eq(text("P1")))).WillOnce(Throw(std::runtime_error("boom")));
  EXPECT_CALL(client_, SetAttribute(&member_, Eq(text("P1")), Eq(text("1"))))
      .WillOnce(Throw(std::runtime_error("boom")));
  EXPECT_CALL(client_, DesignateParameter(Ref(member_), Eq(text("P1")))).WillOnce(Throw(std::runtime_error("boom")));
  consoleOf([&] {
    EXPECT_THROW(Designator::addParameter(&client_, &member_, "P1", "f.prt"), std::runtime_error);
    EXPECT_THROW(Designator::setParameter(&client_, &member_, "P1", "1", "f.prt"), std::runtime_error);
    EXPECT_THROW(Designator::designateParameter(&client_, &member_, "P1", "f.prt"), std::runtime_error);
  });
}

// A null file returns before Open, so no Open expectation is needed even with a null member. A
// null client returns before anything is logged.
TEST_F(DesignatorTest, AbsentFileOrClientIsFalseWithoutCallsOrMessages) {
  bool withoutFile = true;
  bool withoutClient = true;
  const auto console = consoleOf([&] {
    withoutFile = Designator::doPerformParamActions(&client_, nullptr, {"D1"}, {"P1"}, {"10"}, nullptr, true);
    withoutClient = Designator::doPerformParamActions(nullptr, &member_, {"D1"}, {"P1"}, {"10"}, kFile, true);
  });
  EXPECT_FALSE(withoutFile);
  EXPECT_FALSE(withoutClient);
  EXPECT_THAT(console, IsEmpty());
  EXPECT_THAT(designateLog(), IsEmpty());
}

// With the designate log unwritable its lines fall back to the console, which shows that
// each message goes to the designate log first and to the console second.
class DesignatorWithoutDesignateLogTest : public DesignatorTest {
 protected:
  // This directory is created before initLogFiles, so nothing can be opened as a file at the
  // designate log's path.
  void prepareDirectory() override { fs::create_directory(directory_ / "designate.log"); }
};

TEST_F(DesignatorWithoutDesignateLogTest, MessagesGoToTheDesignateLogFirstThenToTheConsole) {
  EXPECT_CALL(client_, CreateAttribute(&member_, Eq(text("P1"))))
      .WillOnce(Throw(client::CreateAttributeError("Could not create attribute %s", "P1")));
  const auto console = consoleOf([&] { Designator::addParameter(&client_, &member_, "P1", "f.prt"); });
  // One add with a refused create gives four console lines. For each message there is the
  // failed-write notice carrying the prefixed log line, then the plain console copy.
  EXPECT_THAT(console,
              ElementsAre("Unable to write message to logging file: Designator.addParameter...Adding P1 to file f.prt",
                          "Adding P1 to file f.prt",
                          "Unable to write message to logging file: Designator.addParameter...WARNING: Unable to "
                          "add param P1 to file f.prt",
                          "WARNING: Unable to add param P1 to file f.prt"));
}

}  // namespace
}  // namespace tambrel
