// Trail files for one model and for a batch, through the generator's entry point: the
// layout (head, bodies, tail, end line last), missing models, and list files.
#include "tambrel/trail/trail_file_creator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tambrel/trail/trail_test_support.h"
#include "tambrel/trail/verify_instance_generator.h"

namespace tambrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using VerifyInstanceGenerator::generateTrailFile;

// Each test gets its own models directory, a trail template whose $TRAIL_FILE_BODY line takes the
// bodies, and a verify template of a marker line, the path line and the file name line; list_ and
// trail_ are only named here, so each test writes the list it needs and can see a trail file that
// was never created.
class TrailFileCreatorTest : public TrailTest {
 protected:
  void SetUp() override {
    TrailTest::SetUp();
    models_ = root_ + "/models";
    std::filesystem::create_directory(models_);
    trailTemplate_ = root_ + "/trail_template.txt";
    verifyTemplate_ = root_ + "/verify_template.txt";
    writeFile(trailTemplate_, "!head\n$TRAIL_FILE_BODY\n!tail\n");
    writeFile(verifyTemplate_, "!model\n$GENERIC_PATH_VARIABLE\n$GENERIC_FILE_NAME_VARIABLE\n");
    list_ = root_ + "/list.txt";
    trail_ = root_ + "/trail.txt";
  }

  std::string model(const std::string& name) {
    const std::string path = models_ + "/" + name;
    writeFile(path, "xtop-model 1\n");
    return path;
  }
  // The path as a path line of the trail language quotes it.
  std::string pathLine(const std::string& path) {
    // For example /tmp/m/a.prt becomes " `//tmp//m//a.prt`", the form quotedPathOf undoes by
    // skipping each second separator.
    std::string doubled;
    for (char c : path) doubled += c == '/' ? "//" : std::string(1, c);
    return " `" + doubled + "`";
  }
  // batch chooses between the batch and the single-model creator; the tests read 0 as success and
  // 1 as failure.
  int generate(bool batch) { return generateTrailFile(list_, trail_, trailTemplate_, verifyTemplate_, batch); }

  std::string models_, trailTemplate_, verifyTemplate_, list_, trail_;
};

TEST_F(TrailFileCreatorTest, SingleModelGetsHeadBodyTailAndEndLine) {
  // The .2 iteration suffix is dropped from the file name line, and only the list's first line
  // counts for a single model.
  const std::string bolt = model("bolt.prt.2");
  writeFile(list_, bolt + "\n/ignored/second/line.prt\n");
  EXPECT_EQ(generate(false), 0);
  EXPECT_THAT(readLines(trail_),
              ElementsAre("!head", "!model", pathLine(bolt), "bolt.prt", "!tail", "--VERIFIER_END_BLOCK--"));
}

TEST_F(TrailFileCreatorTest, MissingSingleModelFailsAndEmptiesTheTrailFile) {
  // The older content must be gone afterwards: the trail file is emptied before the model is found
  // missing.
  writeFile(trail_, "an older trail\n");
  writeFile(list_, models_ + "/missing.prt");
  EXPECT_EQ(generate(false), 1);
  EXPECT_EQ(readFile(trail_), "");
  EXPECT_THAT(verifyLogLines(), ElementsAre("TrailFileCreator.createTrailFile...ERROR: WARNING: " + models_ +
                                            "/missing.prt does not exist or is invalid--skipping."));
}

TEST_F(TrailFileCreatorTest, SingleModelWithBadTemplateFails) {
  // With no path variable in the template the body for the model fails.
  writeFile(verifyTemplate_, "!no path line\n");
  const std::string bolt = model("bolt.prt");
  writeFile(list_, bolt + "\n");
  EXPECT_EQ(generate(false), 1);
  EXPECT_THAT(verifyLog(), HasSubstr("TrailFileCreator.createTrailFile...ERROR: Creation of verification trail "
                                     "file for " + bolt + " failed, unable to verify.\n"));
}

// An empty first line names no model: single mode then succeeds without creating the trail file,
// unlike a missing model, which fails after emptying it.
TEST_F(TrailFileCreatorTest, EmptyFirstLineOfASingleListWritesNothing) {
  writeFile(list_, "\n" + model("bolt.prt") + "\n");
  EXPECT_EQ(generate(false), 0);
  EXPECT_FALSE(std::filesystem::exists(trail_));
}

// Neither a missing list nor an empty list or trail name reaches the creator, so nothing is
// written and the verify log stays empty.
TEST_F(TrailFileCreatorTest, UnusableListOrTrailNameProducesNothing) {
  EXPECT_EQ(generate(false), 1);  // the list does not exist
  EXPECT_EQ(generate(true), 1);
  writeFile(list_, model("bolt.prt"));
  EXPECT_EQ(generateTrailFile(list_, "", trailTemplate_, verifyTemplate_, false), 1);
  EXPECT_EQ(generateTrailFile("", trail_, trailTemplate_, verifyTemplate_, true), 1);
  EXPECT_FALSE(std::filesystem::exists(trail_));
  EXPECT_EQ(verifyLog(), "");
}

TEST_F(TrailFileCreatorTest, BatchSkipsMissingModelsAndTheEmptyLastLine) {
  const std::string a = model("a.prt"), b = model("b.asm.3");
  // The list ends in a line break, so a last, empty path is read and warned about with two blanks
  // before "does"; neither it nor the missing model counts, leaving 2 entries, and b.asm.3 loses
  // its suffix in the name line.
  writeFile(list_, a + "\n" + models_ + "/missing.prt\n" + b + "\n");
  EXPECT_EQ(generate(true), 0);
  EXPECT_THAT(readLines(trail_), ElementsAre("!head", "!model", pathLine(a), "a.prt", "!model", pathLine(b), "b.asm",
                                             "!tail", "--VERIFIER_END_BLOCK--"));
  const std::string prefix = "TrailFileCreator.createBatchTrailFile...";
  EXPECT_THAT(verifyLogLines(),
              ElementsAre(prefix + "Preparing a batch verify trail file with the following files:", prefix + "  " + a,
                          prefix + "WARNING: " + models_ + "/missing.prt does not exist or is invalid...skipping.",
                          prefix + "  " + b, prefix + "WARNING:  does not exist or is invalid...skipping.",
                          prefix + "Created batch trail file with 2 entries."));
}

TEST_F(TrailFileCreatorTest, BatchOfOnlyMissingModelsIsAnEmptyFrame) {
  // Without a final line break only the one warning appears, and the empty frame still counts as
  // success.
  writeFile(list_, models_ + "/missing.prt");
  EXPECT_EQ(generate(true), 0);
  EXPECT_THAT(readLines(trail_), ElementsAre("!head", "!tail", "--VERIFIER_END_BLOCK--"));
  EXPECT_THAT(verifyLog(), HasSubstr("Created batch trail file with 0 entries.\n"));
}

TEST_F(TrailFileCreatorTest, BatchStopsAtTheFirstBodyThatFailsButEndsTheFile) {
  // Two path lines make the body fail after both were written, so a's partial body stays before
  // the tail; the failed model is not counted and b is never read.
  writeFile(verifyTemplate_, "$GENERIC_PATH_VARIABLE\n$GENERIC_PATH_VARIABLE\n");
  const std::string a = model("a.prt"), b = model("b.prt");
  writeFile(list_, a + "\n" + b);
  EXPECT_EQ(generate(true), 1);
  EXPECT_THAT(readLines(trail_), ElementsAre("!head", pathLine(a), pathLine(a), "!tail", "--VERIFIER_END_BLOCK--"));
  const std::string log = verifyLog();
  EXPECT_THAT(log, HasSubstr("TrailFileCreator.createBatchTrailFile...FATAL ERROR: Adding " + a +
                             " to batch verification trail file failed, unable to continue.\n"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("  " + b)));
  EXPECT_THAT(log, HasSubstr("Created batch trail file with 0 entries.\n"));
}

TEST_F(TrailFileCreatorTest, TrailFileThatCannotBeWrittenCompletelyFails) {
  // Opens, but every write fails: a trail file without its end line must not pass.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // The one missing model keeps bodies out, so the failure comes from the head, tail and end line
  // reaching /dev/full.
  writeFile(list_, models_ + "/missing.prt");
  EXPECT_EQ(generateTrailFile(list_, "/dev/full", trailTemplate_, verifyTemplate_, true), 1);
  EXPECT_THAT(verifyLog(),
              HasSubstr("createBatchTrailFile...ERROR: Could not write the output file: /dev/full\n"));
}

TEST_F(TrailFileCreatorTest, LongListLinesAreReadInPieces) {
  // A path longer than a line may be is read as two paths, neither of which exists;
  // the reading goes on to the next line.
  const std::string b = model("b.prt");
  // No line break follows b, so no empty path is read after it and exactly 1 entry is counted.
  writeFile(list_, std::string(9000, 'x') + "\n" + b);
  EXPECT_EQ(generate(true), 0);
  EXPECT_THAT(verifyLog(), HasSubstr("Created batch trail file with 1 entries.\n"));
}

}  // namespace
}  // namespace tambrel::testing
