// Model handles: unique across the processes of a session's restarts, never 0.
#include "peers/xtop/model_handles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "common/text.h"
#include "peers/xtop/fault_injector.h"
#include "peers/xtop/output_log.h"
#include "peers/xtop/session.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace xtop {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using toolkit::testing::modelText;
using toolkit::testing::TempDir;

// Each test of this fixture starts a kit session over a test directory. retrieveAll keeps the
// order of kNames, so before[i] and after[i] name the same model.
class ModelHandlesTest : public toolkit::testing::KitTest {
 protected:
  // Retrieves the models of kNames in that order.
  std::vector<toolkit::ProMdl> retrieveAll() {
    std::vector<toolkit::ProMdl> handles;
    for (auto name : kNames) handles.push_back(retrieve(name, toolkit::kMdlPart));
    return handles;
  }

  static constexpr std::u16string_view kNames[] = {u"ALPHA", u"BETA", u"GAMMA"};
};

// The same three parts are retrieved before and after the session ends and starts again. No old
// handle may reappear among the new ones. An old handle must be refused with kBadInputs, while the
// new one still reports its model's name.
TEST_F(ModelHandlesTest, AHandleFromBeforeARestartNamesNothingInTheNewSession) {
  for (auto file : {"alpha.prt", "beta.prt", "gamma.prt"}) writeModel(file, "PRT");
  startInModels();
  std::vector<toolkit::ProMdl> before = retrieveAll();
  ASSERT_EQ(kit_->ProSessionEnd(), toolkit::kOk);

  startInModels();
  std::vector<toolkit::ProMdl> after = retrieveAll();
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(common::toNarrow(kNames[i]));
    EXPECT_THAT(after, Not(Contains(before[i])));
    toolkit::ProMdldata data;
    EXPECT_EQ(kit_->ProMdldataGet(before[i], data), toolkit::kBadInputs);  // as an erased model's
    ASSERT_EQ(kit_->ProMdldataGet(after[i], data), toolkit::kOk);
    EXPECT_EQ(data.name, kNames[i]);
  }
}

// The handles are built from a Session whose first handle is kLast - 1. The two files take kLast -
// 1 and kLast, and the family instance then wraps past 0 to 1.
TEST(ModelHandleSequenceTest, WrapsAroundPastZero) {
  TempDir dir;
  dir.write("first.prt", modelText("PRT"));
  dir.write("second.prt", modelText("PRT", "instance SECOND_SHORT\n"));
  OutputLog log(dir.path());
  // The fault injector is given no faults, so no call is refused.
  FaultInjector faults({}, log, [] {});
  constexpr std::uint32_t kLast = std::numeric_limits<std::uint32_t>::max();
  Session session(dir.path(), std::nullopt, log, faults, kLast - 1);

  std::uint32_t first = 0, second = 0, instance = 0;
  ASSERT_EQ(session.retrieve("first", toolkit::kMdlPart, first), toolkit::kOk);
  ASSERT_EQ(session.retrieve("second", toolkit::kMdlPart, second), toolkit::kOk);
  ASSERT_EQ(session.instanceRetrieve(second, "SECOND_SHORT", instance), toolkit::kOk);
  EXPECT_THAT((std::vector{first, second, instance}), ElementsAre(kLast - 1, kLast, 1u));
  // find confirms that handle 1 names the instance and nothing else.
  EXPECT_EQ(session.find(instance)->key.name, "SECOND_SHORT");
}

}  // namespace
}  // namespace xtop
