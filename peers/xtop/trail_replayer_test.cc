// Trail replay by the real xtop.exe: recording, failure marks, out-of-sequence
// marks, bad trail files, and the example templates once substituted.
#include "peers/xtop/trail_replayer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "peers/xtop/xtop_process_testing.h"
#include "platform/system/path_separator.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace xtop::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using toolkit::testing::modelText;
using toolkit::testing::readFile;
using toolkit::testing::TempDir;

// Splits on '\n' with getline, so "a\nb\n" gives {"a", "b"}: a trailing newline adds no empty
// line, a last line without one is kept, and empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The body of one model from a verify template, substituted the way the batch
// tool does it: placeholder lines replaced, empty lines dropped.
std::string verifyBody(const std::string& verifyTemplate, const std::string& modelPath) {
  // Each backslash is doubled, so C:\m\bolt.prt becomes C:\\m\\bolt.prt; a path without
  // backslashes is unchanged.
  std::string doubled;
  for (char c : modelPath) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
  // The name after the last separator; with no separator, rfind gives npos, npos + 1 wraps to 0,
  // and the whole path is taken.
  std::string fileName = modelPath.substr(modelPath.rfind(ktsys::kPathSeparator) + 1);
  auto dot = fileName.rfind('.');
  // A trailing version is cut only when the name has more than one dot and only digits follow the
  // last one: "bolt.prt.2" becomes "bolt.prt", while "frame.asm" (find equals rfind) and a name
  // without dots stay whole.
  if (fileName.find('.') != dot && fileName.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    fileName.resize(dot);
  std::string body;
  for (const auto& line : linesOf(verifyTemplate)) {
    // Empty template lines are dropped, not copied as empty trail lines.
    if (line.empty()) continue;
    if (line == "$GENERIC_PATH_VARIABLE") {
      // The path line is written the way wildfireBody writes the open_model argument: a leading
      // space, then the path between backquotes.
      body += " `" + doubled + "`\n";
    } else if (line == "$GENERIC_FILE_NAME_VARIABLE") {
      body += fileName + "\n";
    } else if (line == "~ Activate `0_std_confirm` `OK`" && modelPath.find(".prt") == std::string::npos) {
      body += "~ Activate `file_erase` `sel_list`\n~ Activate `file_erase` `OK`\n";
    } else {
      body += line + "\n";
    }
  }
  return body;
}

// A whole trail: the trail template's head, one body per model, its tail.
std::string trailFor(const std::string& trailTemplate, const std::string& verifyTemplate,
                     const std::vector<std::string>& modelPaths) {
  // The $TRAIL_FILE_BODY line itself is dropped; lines before it form the head and lines after it
  // the tail, and with no such line everything is head.
  std::string head, tail;
  bool inTail = false;
  for (const auto& line : linesOf(trailTemplate)) {
    if (line == "$TRAIL_FILE_BODY")
      inTail = true;
    else
      (inTail ? tail : head) += line + "\n";
  }
  std::string trail = head;
  // One substituted body per model, in the order given.
  for (const auto& path : modelPaths) trail += verifyBody(verifyTemplate, path);
  return trail + tail;
}

// Each test gets a fresh TempDir with models/ and work/: a part already at version 2, an assembly
// without versions, and a part with an instance that fails verification.
class TrailReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // xtop runs in work/ and records its trail there, so the directory must exist before the first
    // run.
    std::filesystem::create_directories(work());
    dir_.write("models/bolt.prt.2",
               modelText("PRT", "param L integer = 5\ninstance BOLT_A\ninstance BOLT_B\n"));
    dir_.write("models/frame.asm", modelText("ASM", "component bolt.prt\ninstance FRAME_X\n"));
    dir_.write("models/bad.prt", modelText("PRT", "instance BAD_A\ninstance BAD_B fails_verification\n"));
  }

  std::filesystem::path work() const { return dir_.path() / "work"; }
  std::string model(const char* file) const { return (dir_.path() / "models" / file).string(); }

  // Writes the trail and replays it; returns the recorded trail.
  std::string replay(const std::string& trail, int expectedExit, const char* recordName = "trail.txt.1") {
    // The trail is always written under the same name, which the first recorded line names.
    dir_.write("work/verifier_temp.txt", trail);
    // runXtop gives no value when xtop had to be killed or could not start, and that never equals
    // an exit code.
    EXPECT_EQ(runXtop(work(), {"-g:no_graphics", "verifier_temp.txt"}), expectedExit);
    // A fresh work/ holds no record yet, so the first replay of a test writes trail.txt.1; a test
    // that replays again passes the next number.
    return readFile(work() / recordName);
  }

  // One model's trail: open by path, verify, save answering with the file name (any version suffix
  // kept), the given confirmation lines, then erase.
  static std::string wildfireBody(const std::string& path, const char* confirm) {
    return "~ Command `open_model`\n `" + path + "`\n~ Command `verify_instances`\n~ Command `save_model`\n" +
           path.substr(path.rfind(ktsys::kPathSeparator) + 1) + "\n" + confirm + "~ Command `erase_model`\n";
  }

  TempDir dir_;
};

TEST_F(TrailReplayTest, GoodTrailVerifiesSavesAndRecordsEveryLine) {
  std::string trail =
      "!a trail\n" + wildfireBody(model("bolt.prt.2"), "~ Activate `0_std_confirm` `OK`\n") +
      wildfireBody(model("frame.asm"), "~ Activate `file_erase` `sel_list`\n~ Activate `file_erase` `OK`\n") +
      "~ Command `exit_session`\n";
  // Exit 0 because nothing was marked.
  std::string recorded = replay(trail, 0);
  auto lines = linesOf(recorded);
  ASSERT_FALSE(lines.empty());
  // The record starts with a header line naming the replayed file; every line after it must equal
  // the trail exactly.
  EXPECT_THAT(lines[0], HasSubstr("verifier_temp.txt"));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), linesOf(trail));
  EXPECT_THAT(recorded, Not(HasSubstr("!%CEERROR")));
  EXPECT_THAT(recorded, Not(HasSubstr("out of sequence")));

  // Saved as the next version in the model's own directory, instances verified.
  std::string saved = readFile(dir_.path() / "models/bolt.prt.3");
  // bolt.prt.2 is saved as bolt.prt.3, one above its highest version, while frame.asm, having
  // none, gets frame.asm.1.
  EXPECT_THAT(saved, HasSubstr("instance BOLT_A verified"));
  EXPECT_THAT(saved, HasSubstr("instance BOLT_B verified"));
  EXPECT_THAT(saved, HasSubstr("param L integer = 5"));
  EXPECT_THAT(readFile(dir_.path() / "models/frame.asm.1"), HasSubstr("instance FRAME_X verified"));
  EXPECT_THAT(readFile(work() / "std.out"), HasSubstr("saved"));
}

// A failed verification is marked but does not end the replay: exit_session is still recorded, and
// the save writes bad.prt.1 with BAD_A verified and BAD_B failed.
TEST_F(TrailReplayTest, FailingInstanceIsMarkedAndTheReplayGoesOn) {
  std::string recorded = replay(
      wildfireBody(model("bad.prt"), "~ Activate `0_std_confirm` `OK`\n") + "~ Command `exit_session`\n", 1);
  EXPECT_THAT(recorded, HasSubstr("!%CEERROR instances failed verification: BAD_B"));
  EXPECT_THAT(recorded, HasSubstr("~ Command `exit_session`"));
  std::string saved = readFile(dir_.path() / "models/bad.prt.1");
  EXPECT_THAT(saved, HasSubstr("instance BAD_A verified"));
  EXPECT_THAT(saved, HasSubstr("instance BAD_B failed fails_verification"));
  EXPECT_THAT(readFile(work() / "std.err"), HasSubstr("BAD_B"));
}

// Each case is a line the replay does not expect at that point; it must be recorded, followed by
// the mark, and nothing after it.
TEST_F(TrailReplayTest, UnexpectedLinesAreOutOfSequenceAndEndTheReplay) {
  struct Case {
    const char* what;
    std::string trail;
    const char* offending;
  };
  const Case cases[] = {
      {"erase dialog after saving a part",
       wildfireBody(model("bolt.prt.2"),
                    "~ Activate `file_erase` `sel_list`\n~ Activate `file_erase` `OK`\n"),
       "~ Activate `file_erase` `sel_list`"},
      {"part confirmation after saving an assembly",
       wildfireBody(model("frame.asm"), "~ Activate `0_std_confirm` `OK`\n"),
       "~ Activate `0_std_confirm` `OK`"},
      {"erase OK before the selection", wildfireBody(model("frame.asm"), "~ Activate `file_erase` `OK`\n"),
       "~ Activate `file_erase` `OK`"},
      {"confirmation with nothing saved", "~ Activate `0_std_confirm` `OK`\n",
       "~ Activate `0_std_confirm` `OK`"},
      {"unknown command", "~ Command `fly_away`\n", "~ Command `fly_away`"},
      {"menu pick outside its menu", "#OPEN\n", "#OPEN"},
      {"something else", "hello\n", "hello"},
  };
  // Every case replays in the same work/, so each one records to the next free number.
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string recordName = "trail.txt." + std::to_string(++run);
    // exit_session and "!after" follow so that lines after the offending one exist and can be
    // shown unreplayed.
    std::string recorded = replay(c.trail + "~ Command `exit_session`\n!after\n", 1, recordName.c_str());
    auto lines = linesOf(recorded);
    // The offending line is matched whole; the line after it must be the mark and also the last
    // line.
    auto at = std::find(lines.begin(), lines.end(), c.offending);
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_THAT(*(at + 1), HasSubstr("out of sequence"));
    EXPECT_EQ(at + 2, lines.end());  // nothing after it was replayed
  }
}

// A trail file that cannot be opened still leaves a record holding the mark, and its name goes to
// std.err.
TEST_F(TrailReplayTest, MissingOrEmptyTrailIsReportedAndRecorded) {
  EXPECT_EQ(runXtop(work(), {"-g:no_graphics", "absent.txt"}), 1);
  EXPECT_THAT(readFile(work() / "trail.txt.1"), HasSubstr("!%CEERROR cannot open the trail file"));
  EXPECT_THAT(readFile(work() / "std.err"), HasSubstr("absent.txt"));

  int next = 1;
  // A file with no bytes and one holding only blank lines both count as empty; trail.txt.1 already
  // holds the first run's record, so numbering continues from 2.
  for (const char* blank : {"", "\n  \n\t\n"}) {
    dir_.write("work/empty.txt", blank);
    EXPECT_EQ(runXtop(work(), {"empty.txt"}), 1);
    std::string recordName = "trail.txt." + std::to_string(++next);  // the next free number each time
    EXPECT_THAT(readFile(work() / recordName), HasSubstr("is empty"));
    EXPECT_THAT(readFile(work() / "std.err"), HasSubstr("empty.txt"));
  }
}

// Three commands fail, each is marked, and the replay goes on to exit_session.
TEST_F(TrailReplayTest, FailedCommandsAreMarked) {
  std::string trail =
      "~ Command `verify_instances`\n"  // nothing open
      "~ Command `open_model`\n `" +
      model("absent.prt") +
      "`\n"
      "~ Command `save_model`\nnothing.prt\n"
      "~ Command `exit_session`\n";
  std::string recorded = replay(trail, 1);
  EXPECT_THAT(recorded, HasSubstr("!%CEERROR no model is open to verify"));
  EXPECT_THAT(recorded, HasSubstr("!%CEERROR cannot open"));
  EXPECT_THAT(recorded, HasSubstr("!%CEERROR cannot save nothing.prt"));
}

// The trail ends right after saving a part, so the replay is still waiting for the part
// confirmation and marks that.
TEST_F(TrailReplayTest, TrailThatStopsHalfwayIsMarked) {
  std::string recorded =
      replay("~ Command `open_model`\n `" + model("bolt.prt.2") + "`\n~ Command `save_model`\nbolt.prt\n", 1);
  EXPECT_THAT(recorded,
              HasSubstr("!%CEERROR the trail ended while waiting for ~ Activate `0_std_confirm` `OK`"));
}

// Both example template pairs are substituted for the same two models and replayed in turn in one
// work/.
TEST_F(TrailReplayTest, ExampleTemplatesReplayOnceSubstituted) {
  const std::filesystem::path examples = KT_EXAMPLES_DIR;
  int run = 0;
  for (const char* version : {"wildfire", "2001"}) {
    SCOPED_TRACE(version);
    std::string trail = trailFor(readFile(examples / (std::string(version) + "_trail_template.txt")),
                                 readFile(examples / (std::string(version) + "_verify_template.txt")),
                                 {model("bolt.prt.2"), model("frame.asm")});
    std::string recordName = "trail.txt." + std::to_string(++run);
    std::string recorded = replay(trail, 0, recordName.c_str());
    EXPECT_THAT(recorded, Not(HasSubstr("!%CEERROR")));
    EXPECT_THAT(recorded, Not(HasSubstr("out of sequence")));
    // One recorded line per trail line plus the header, so no line was skipped or added.
    EXPECT_EQ(linesOf(recorded).size(), linesOf(trail).size() + 1);  // every line, and the header
  }
  // bolt.prt.2 was saved once per run, as .3 and then .4; frame.asm became .1 and then .2.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "models/bolt.prt.4"));  // saved once per run
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "models/frame.asm.2"));

  // With an instance that fails, the same templates give a marked trail.
  std::string trail = trailFor(readFile(examples / "wildfire_trail_template.txt"),
                               readFile(examples / "wildfire_verify_template.txt"), {model("bad.prt")});
  // The third replay in this work/, so its record is trail.txt.3.
  EXPECT_THAT(replay(trail, 1, "trail.txt.3"), HasSubstr("!%CEERROR"));
}

TEST_F(TrailReplayTest, CrashWhileReplayingLeavesWhatWasRecorded) {
  // The model's fault line makes verify_instances crash xtop.
  dir_.write("models/boom.prt", modelText("PRT", "instance BOOM_A\nfault verify_instances crash\n"));
  std::string trail = "~ Command `open_model`\n `" + model("boom.prt") + "`\n~ Command `verify_instances`\n";
  dir_.write("work/verifier_temp.txt", trail);
  // A process ended by a signal reports the negated signal number.
  EXPECT_EQ(runXtop(work(), {"verifier_temp.txt"}), -SIGSEGV);
  // The verify line was written to the record before the command ran, so it survives the crash.
  EXPECT_THAT(readFile(work() / "trail.txt.1"), HasSubstr("~ Command `verify_instances`"));
  EXPECT_FALSE(std::filesystem::exists(work() / "core"));
}

}  // namespace
}  // namespace xtop::testing
