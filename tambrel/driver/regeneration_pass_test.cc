/*
 * Runs regenFiles and performParamActions against a NiceMock CAD adapter client, inside a scratch
 * directory that each test makes current and removes afterwards. Each test scripts the client's
 * answers (InitCADSystem, Open, Erase, Save, Exit), captures standard output, and checks three
 * things: the passed, failed and non-generic lists, the console text, and the execute.log or
 * designate.log that the pass writes beside tambrel.ini.
 */
#include "tambrel/driver/regeneration_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tambrel/client/client_error.h"
#include "tambrel/client/mock_cad_adapter_client.h"
#include "tambrel/driver/log.h"

namespace tambrel {
namespace {

namespace fs = std::filesystem;
using client::OptionalText;
using client::testing::MockCADAdapterClient;
using ::testing::_;
using ::testing::ByMove;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Not;
using ::testing::Return;
using ::testing::Throw;

// Builds the member that a scripted Open returns. Its family type ("generic" or "individual") and
// its type (part by default, or drawing) decide how the pass files the model.
std::unique_ptr<common::CadMember> memberOf(std::string_view familyType, common::CadMemberType type = common::kTypePart) {
  auto member = std::make_unique<common::CadMember>();
  member->FamilyType = familyType;
  member->Type = type;
  return member;
}

// The pass against a mock client, in a temporary directory holding the models (empty
// files: only their presence counts here) and the logs.
class RegenerationPassTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, so pattern then names the new directory. An empty
  // tambrel.ini gives initLogFiles a path, and the logs land in dir_, where log() reads them.
  // InitCADSystem answers true unless a test says otherwise.
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "tambrel_pass_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    std::ofstream(dir_ / "tambrel.ini").close();
    initLogFiles((dir_ / "tambrel.ini").string());
    ON_CALL(client_, InitCADSystem(_)).WillByDefault(Return(true));
  }
  // The logs are closed and the old working directory is restored before the directory holding
  // them is removed.
  void TearDown() override {
    closeLogFiles();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // Creates an empty file and returns its full path, which is the form the lists are compared in.
  std::string model(const std::string& name) {
    std::ofstream((dir_ / name).string()).close();
    return (dir_ / name).string();
  }
  std::string log(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_, previous_;
  NiceMock<MockCADAdapterClient> client_;
  // passed_ and failed_ start with "stale", so a test can tell whether the pass cleared the lists
  // or left them alone.
  std::vector<std::string> passed_{"stale"}, failed_{"stale"}, nonGeneric_;
};

TEST_F(RegenerationPassTest, StartsTheSessionWithTheIniFileAsStartFile) {
  {
    // InSequence requires these four calls in exactly this order: the empty load point, the start
    // file, the start, and the exit.
    InSequence order;
    EXPECT_CALL(client_, SetLoadPoint(Eq(OptionalText(""))));
    EXPECT_CALL(client_, SetStartFile(kProECadSystemId, Eq(OptionalText("/inst/tambrel.ini"))));
    EXPECT_CALL(client_, InitCADSystem(kProECadSystemId)).WillOnce(Return(false));  // the answer is not read
    EXPECT_CALL(client_, Exit());
  }
  // With no files the pass still starts and exits the session, returns false, and clears the stale
  // lists.
  EXPECT_FALSE(regenFiles(&client_, "/inst/tambrel.ini", {}, passed_, failed_, nonGeneric_));
  EXPECT_TRUE(passed_.empty());
}

TEST_F(RegenerationPassTest, AStartThatThrowsEndsThePassAndLeavesTheLists) {
  // The "%d" is formatted with 7, which gives the "id = 7" that the reason line below checks.
  EXPECT_CALL(client_, InitCADSystem(_)).WillOnce(Throw(client::InitializationError("Error initializing cadsystemm, id = %d", 7)));
  // A start that throws opens no model and never calls Exit.
  EXPECT_CALL(client_, Open(_)).Times(0);
  EXPECT_CALL(client_, Exit()).Times(0);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(performParamActions(&client_, "", "", "ini", {model("a.prt")}, passed_, failed_, nonGeneric_, "true",
                                   true, false));
  const std::string fatal = "FATAL ERROR: Pro/Engineer could not be started.  Please check your initialization settings.";
  const std::string reason = "FATAL ERROR: Reason: Error initializing cadsystemm, id = 7";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), fatal + "\n" + reason + "\n");
  // Every execute.log line carries the "Tambrel.performParamActions..." prefix before the console
  // text.
  EXPECT_EQ(log("execute.log"),
            "Tambrel.performParamActions..." + fatal + "\nTambrel.performParamActions..." + reason + "\n");
  EXPECT_THAT(passed_, ElementsAre("stale"));
  EXPECT_THAT(failed_, ElementsAre("stale"));
}

// A model that fails while it is being put away is listed once, and an Exit that throws
// is reported without ending the pass.
TEST_F(RegenerationPassTest, FailuresAreListedOnceAndAFailedExitIsReported) {
  const std::string drawing = model("a.drw"), part = model("b.prt");
  EXPECT_CALL(client_, Open(Eq(OptionalText(drawing)))).WillOnce(Return(ByMove(memberOf("individual", common::kTypeDrawing))));
  EXPECT_CALL(client_, Open(Eq(OptionalText(part)))).WillOnce(Return(ByMove(memberOf("generic"))));
  // Only the first Erase throws. That first Erase belongs to the drawing, so only the drawing
  // fails.
  EXPECT_CALL(client_, Erase(_)).WillOnce(Throw(client::EraseError("Could not erase %s", "A-DRW"))).WillRepeatedly(Return());
  // Exit throws, yet the pass still returns true and only warns about it.
  EXPECT_CALL(client_, Exit()).WillOnce(Throw(client::ExitError("Could not exit CAD systems")));
  ::testing::internal::CaptureStdout();
  // The part "saves" as the next iteration.
  EXPECT_CALL(client_, Save(_)).WillOnce([&](const common::CadMember*) { model("b.prt.1"); });
  EXPECT_TRUE(performParamActions(&client_, "", "", "ini", {drawing, part}, passed_, failed_, nonGeneric_, "false",
                                  true, false));
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(failed_, ElementsAre(drawing));
  // The part is listed under the iteration its Save created (b.prt.1), not under the path it was
  // opened from.
  EXPECT_THAT(passed_, ElementsAre(part + ".1"));
  EXPECT_THAT(console, HasSubstr("WARNING: " + drawing + " is a drawing and will not be processed\nERROR: " + drawing +
                                 " could not be processed due to an unknown error.\nERROR: Reason: Could not erase A-DRW\n"));
  EXPECT_THAT(console, HasSubstr("\nWARNING: Pro/Engineer did not exit as expected: Could not exit CAD systems\n"));
}

TEST_F(RegenerationPassTest, RegenerationSortsEveryModelOnce) {
  const std::string a = model("a.prt"), b = model("b.prt"), c = model("c.asm");
  EXPECT_CALL(client_, Open(Eq(OptionalText(a)))).WillOnce(Return(ByMove(memberOf("generic"))));
  // An Open that returns null puts b in the failed list, with two console errors.
  EXPECT_CALL(client_, Open(Eq(OptionalText(b)))).WillOnce(Return(ByMove(nullptr)));
  EXPECT_CALL(client_, Open(Eq(OptionalText(c)))).WillOnce(Return(ByMove(memberOf("individual"))));
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(regenFiles(&client_, "ini", {a, b, c}, passed_, failed_, nonGeneric_));
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(passed_, ElementsAre(a, c));
  EXPECT_THAT(failed_, ElementsAre(b));
  EXPECT_THAT(nonGeneric_, ElementsAre(c));
  EXPECT_THAT(console, HasSubstr("ERROR: " + b + " could not be opened.\nERROR: Failed regeneration: " + b + "\n"));
  // Two of three pass: a (generic) and c (individual). Only c is also non-generic, and only c is
  // logged in designate.log.
  EXPECT_THAT(console, HasSubstr("\n\nSuccessfully regenerated 2 of 3 files.\n"));
  EXPECT_THAT(log("designate.log"), HasSubstr("Tambrel.regenFiles...Model is individual: " + c + "\n"));
  EXPECT_THAT(log("designate.log"), Not(HasSubstr("Model is individual: " + a)));
}

}  // namespace
}  // namespace tambrel
