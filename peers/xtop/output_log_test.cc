// std.out and std.err follow the session's current directory.
#include "peers/xtop/output_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace xtop {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using toolkit::testing::readFile;
using toolkit::testing::TempDir;

// The first directory holds the output from before moveTo. The second already has a std.out, which
// must be appended to, and no std.err, which must be created.
TEST(OutputLogTest, ContinuesInTheNewDirectoryAppendingToWhatIsThere) {
  TempDir dir;
  auto first = dir.path() / "first";
  auto second = dir.path() / "second";
  std::filesystem::create_directories(first);
  dir.write("second/std.out", "from an earlier run\n");  // kept; std.err is missing there
  OutputLog log(first);
  log.info("before out");
  log.error("before err");

  ASSERT_TRUE(log.moveTo(second));
  log.info("after out");
  log.error("after err");

  // Lines written before the move stay in the first directory, and lines written after it appear
  // only in the second.
  EXPECT_THAT(readFile(first / "std.out"), HasSubstr("before out"));
  EXPECT_THAT(readFile(first / "std.out"), Not(HasSubstr("after out")));
  EXPECT_EQ(readFile(first / "std.err"), "before err\n");
  EXPECT_THAT(readFile(second / "std.out"), StartsWith("from an earlier run\n"));
  EXPECT_THAT(readFile(second / "std.out"), HasSubstr("after out\n"));
  EXPECT_EQ(readFile(second / "std.err"), "after err\n");
}

// Moving to a directory that does not exist fails and does not create it. Output goes on in the
// old files, and std.err gives the reason with the path.
TEST(OutputLogTest, StaysWhereItIsWhenTheNewDirectoryTakesNoFiles) {
  TempDir dir;
  OutputLog log(dir.path());
  EXPECT_FALSE(log.moveTo(dir.path() / "missing"));
  log.info("still here");
  EXPECT_THAT(readFile(dir.path() / "std.out"), HasSubstr("still here"));
  EXPECT_THAT(readFile(dir.path() / "std.err"), HasSubstr("missing"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

// The fixture's helpers fail the test at once when the kit refuses a directory change. A retrieval
// must give exactly the expected status.
class OutputOfAKitSessionTest : public toolkit::testing::KitTest {
 protected:
  void change(const std::filesystem::path& directory) {
    ASSERT_EQ(kit_->ProDirectoryChange(common::toUtf16(directory.string())), toolkit::kOk);
  }
  // Retrieves `name` (a part) expecting `status`.
  void retrieve(std::u16string_view name, toolkit::Status status) {
    toolkit::ProMdl mdl;
    EXPECT_EQ(kit_->ProMdlRetrieve(name, toolkit::kMdlPart, mdl), status) << common::toNarrow(name);
  }
};

// The session starts in work, changes to models, and retrieves one good and one broken part there.
// Their lines land after the earlier content of the models files, while the start's line stays in
// work.
TEST_F(OutputOfAKitSessionTest, FollowsTheCurrentDirectory) {
  writeModel("bolt.prt", "PRT");
  dir_.write("models/broken.prt", "not a model\n");
  dir_.write("models/std.out", "from an earlier run\n");
  dir_.write("work/nut.prt", toolkit::testing::modelText("PRT"));
  ASSERT_EQ(start(), toolkit::kOk);

  change(models());
  retrieve(u"bolt", toolkit::kOk);             // writes to std.out
  // The broken file fails to parse. Session::load logs the error to std.err and returns
  // kInvalidFile.
  retrieve(u"broken", toolkit::kInvalidFile);  // writes to std.err

  std::string out = readFile(models() / "std.out");
  EXPECT_THAT(out, StartsWith("from an earlier run\n"));
  EXPECT_THAT(out, HasSubstr("bolt.prt"));
  EXPECT_THAT(readFile(models() / "std.err"), HasSubstr("broken.prt"));
  EXPECT_THAT(readFile(work() / "std.out"), HasSubstr("started"));
  EXPECT_THAT(readFile(work() / "std.out"), Not(HasSubstr("bolt.prt")));
  EXPECT_THAT(readFile(work() / "std.err"), Not(HasSubstr("broken.prt")));

  // Back in the first directory the files of the start go on.
  change(work());
  retrieve(u"nut", toolkit::kOk);
  out = readFile(work() / "std.out");
  EXPECT_THAT(out, HasSubstr("started"));
  EXPECT_THAT(out, HasSubstr("nut.prt"));
  EXPECT_THAT(readFile(models() / "std.out"), Not(HasSubstr("nut.prt")));
}

}  // namespace
}  // namespace xtop
