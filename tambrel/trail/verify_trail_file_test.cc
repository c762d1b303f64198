// Writing trail files from templates: the body substitutions, the path placeholder
// count, head and tail around the body marker, and the quoting of paths.
#include "tambrel/trail/verify_trail_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/native_path.h"
#include "tambrel/trail/trail_test_support.h"

namespace tambrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using common::testing::nativePath;

class VerifyTrailFileTest : public TrailTest {
 protected:
  void SetUp() override {
    TrailTest::SetUp();
    verifyTemplate_ = root_ + "/verify_template.txt";
    trailTemplate_ = root_ + "/trail_template.txt";
    output_ = root_ + "/trail.out";
  }

  // The body written for modelPath from a verify template of these lines.
  std::vector<std::string> bodyOf(const std::string& templateText, const std::string& modelPath, bool& added) {
    writeFile(verifyTemplate_, templateText);
    {
      VerifyTrailFile trail(verifyTemplate_, trailTemplate_, output_);
      added = trail.addTrailFileBody(modelPath);
    }
    return readLines(output_);
  }

  std::string verifyTemplate_, trailTemplate_, output_;
};

TEST_F(VerifyTrailFileTest, BodyReplacesExactPlaceholderLines) {
  struct Case {
    std::string templateText;
    std::string modelPath;
    std::vector<std::string> body;
  };
  const Case cases[] = {
      // Any saved model but a part answers the erase dialog instead of the confirmation.
      {"~ Activate `0_std_confirm` `OK`\n$GENERIC_PATH_VARIABLE\n",
       nativePath("/w/bolt.asm.3"),
       {"~ Activate `file_erase` `sel_list`", "~ Activate `file_erase` `OK`", nativePath(" `//w//bolt.asm.3`")}},
      {"~ Activate `0_std_confirm` `OK`\n$GENERIC_PATH_VARIABLE\n",
       nativePath("/w/bolt.prt.3"),
       {"~ Activate `0_std_confirm` `OK`", nativePath(" `//w//bolt.prt.3`")}},
      // Only the model's file name tells a part: a directory named like one does not.
      {"~ Activate `0_std_confirm` `OK`\n$GENERIC_PATH_VARIABLE\n",
       nativePath("/w/old.prt.d/plate.asm"),
       {"~ Activate `file_erase` `sel_list`", "~ Activate `file_erase` `OK`",
        nativePath(" `//w//old.prt.d//plate.asm`")}},
      {"$GENERIC_FILE_NAME_VARIABLE\n$GENERIC_PATH_VARIABLE\n$GENERIC_FILE_NAME_VARIABLE\n",
       nativePath("/w/bolt.prt.12"),
       {"bolt.prt", nativePath(" `//w//bolt.prt.12`"), "bolt.prt"}},
      {"$GENERIC_FILE_NAME_VARIABLE\n$GENERIC_PATH_VARIABLE\n",
       nativePath("/w/bolt.prt"),
       {"bolt.prt", nativePath(" `//w//bolt.prt`")}},
      // Placeholders with a blank next to them are ordinary lines; empty lines vanish.
      {"\n $GENERIC_FILE_NAME_VARIABLE\n\n$GENERIC_PATH_VARIABLE\n$GENERIC_FILE_NAME_VARIABLE \n\n!end",
       nativePath("/w/bolt.prt"),
       {" $GENERIC_FILE_NAME_VARIABLE", nativePath(" `//w//bolt.prt`"), "$GENERIC_FILE_NAME_VARIABLE ", "!end"}},
      // CR LF line ends read like LF.
      {"#FILE\r\n$GENERIC_PATH_VARIABLE\r\n", nativePath("/w/bolt.prt"), {"#FILE", nativePath(" `//w//bolt.prt`")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modelPath + " with " + c.templateText);
    bool added = false;
    EXPECT_THAT(bodyOf(c.templateText, c.modelPath, added), ElementsAreArray(c.body));
    EXPECT_TRUE(added);
  }
  EXPECT_THAT(verifyLog(), IsEmpty());
}

TEST_F(VerifyTrailFileTest, PathWithABackslashIsRefused) {
  // The CAD system reads a backslash in a trail's path as a separator: the trail would
  // name another model (a look-alike directory's) than the one listed. Where the backslash
  // is the separator, every path holds one (the bodies above).
  if (common::kPathSeparator == '\\') GTEST_SKIP() << "the backslash is this platform's separator";
  bool added = true;
  EXPECT_THAT(bodyOf("$GENERIC_PATH_VARIABLE\n", "/w/proj\\a/bolt.prt.3", added), IsEmpty());
  EXPECT_FALSE(added);
  EXPECT_THAT(verifyLogLines(),
              ElementsAre("VerifyTrailFile.addTrailFileBody...ERROR: /w/proj\\a/bolt.prt.3 cannot be named in a trail "
                          "file: the CAD system would read the backslash in its path as a separator."));
}

TEST_F(VerifyTrailFileTest, BodyNeedsExactlyOnePathPlaceholder) {
  for (const char* templateText : {"#FILE\n", "$GENERIC_PATH_VARIABLE\n#FILE\n$GENERIC_PATH_VARIABLE\n", ""}) {
    SCOPED_TRACE(templateText);
    bool added = true;
    bodyOf(templateText, "/w/bolt.prt", added);
    EXPECT_FALSE(added);
  }
  EXPECT_THAT(verifyLogLines(),
              ElementsAre("VerifyTrailFile.addTrailFileBody...ERROR: Generic file name placeholders not found in "
                          "template file",
                          "VerifyTrailFile.addTrailFileBody...ERROR: Generic file name placeholders not found in "
                          "template file",
                          "VerifyTrailFile.addTrailFileBody...ERROR: Generic file name placeholders not found in "
                          "template file"));
}

TEST_F(VerifyTrailFileTest, BodyReportsFilesThatCannotBeOpened) {
  {
    VerifyTrailFile trail(root_ + "/missing_template.txt", trailTemplate_, output_);
    EXPECT_FALSE(trail.addTrailFileBody("/w/bolt.prt"));
  }
  writeFile(verifyTemplate_, "$GENERIC_PATH_VARIABLE\n");
  {
    // A directory cannot be written as the output file.
    VerifyTrailFile trail(verifyTemplate_, trailTemplate_, root_);
    EXPECT_FALSE(trail.addTrailFileBody("/w/bolt.prt"));
    EXPECT_FALSE(trail.good());
  }
  EXPECT_THAT(verifyLogLines(),
              ElementsAre("VerifyTrailFile.addTrailFileBody...FATAL ERROR: Could not open the template file: " +
                              root_ + "/missing_template.txt",
                          "VerifyTrailFile.addTrailFileBody...ERROR: Could not open the output file: " + root_));
}

TEST_F(VerifyTrailFileTest, HeadAndTailSplitAtTheFirstBodyMarker) {
  writeFile(trailTemplate_, "!head 1\n\n!head 2\n$TRAIL_FILE_BODY\n!tail 1\n$TRAIL_FILE_BODY\n!tail 2\n");
  {
    VerifyTrailFile trail(verifyTemplate_, trailTemplate_, output_);
    EXPECT_TRUE(trail.writeTrailHead());
    trail.writeLine("body");
    EXPECT_TRUE(trail.writeTrailTail(false));
    trail.writeLine("--VERIFIER_END_BLOCK--");
  }
  EXPECT_EQ(readFile(output_),
            "!head 1\n\n!head 2\nbody\n!tail 1\n$TRAIL_FILE_BODY\n!tail 2\n--VERIFIER_END_BLOCK--\n");
}

TEST_F(VerifyTrailFileTest, TemplateWithoutMarkerIsAllHeadAndNoTail) {
  writeFile(trailTemplate_, "!only\n!lines\n");
  {
    VerifyTrailFile trail(verifyTemplate_, trailTemplate_, output_);
    EXPECT_FALSE(trail.writeTrailHead());
    EXPECT_FALSE(trail.writeTrailTail(true));
    // Closed by the tail: nothing more reaches the file.
    trail.writeLine("after close");
  }
  EXPECT_EQ(readFile(output_), "!only\n!lines\n");
}

TEST_F(VerifyTrailFileTest, MissingTrailTemplateWritesNothing) {
  {
    VerifyTrailFile trail(verifyTemplate_, root_ + "/missing.txt", output_);
    EXPECT_FALSE(trail.writeTrailHead());
    EXPECT_FALSE(trail.writeTrailTail(false));
  }
  EXPECT_EQ(readFile(output_), "");
}

TEST(VerifyTrailFilePathTest, QuotesSeparatorsAndTakesFileNames) {
  struct Case {
    std::string path, doubled, fileName;
  };
  const Case cases[] = {
      {nativePath("/m/a.prt"), nativePath("//m//a.prt"), "a.prt"},
      {nativePath("//server/m/a.prt.3"), nativePath("////server//m//a.prt.3"), "a.prt.3"},
      {"a.prt", "a.prt", "a.prt"},
      {nativePath("/m/"), nativePath("//m//"), ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string doubled = "stale", fileName = "stale";
    VerifyTrailFile::doubleBackslashes(c.path, doubled);
    VerifyTrailFile::fileNameOf(c.path, fileName);
    EXPECT_EQ(doubled, c.doubled) << c.path;
    EXPECT_EQ(fileName, c.fileName) << c.path;
  }
}

}  // namespace
}  // namespace tambrel::testing
