#include "platform/toolkit/forwarding_toolkit.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace toolkit::testing {
namespace {

// A directory change that reports a lost connection once, as a test of a
// restart-and-retry path needs.
class LosesTheFirstDirectoryChange : public ForwardingToolkit {
 public:
  using ForwardingToolkit::ForwardingToolkit;
  Status ProDirectoryChange(std::u16string_view path) override {
    if (calls_++ == 0) return kCommError;
    return ForwardingToolkit::ProDirectoryChange(path);
  }

 private:
  int calls_ = 0;
};

using ForwardingToolkitTest = KitTest;

TEST_F(ForwardingToolkitTest, OverridesOneCallAndForwardsTheRest) {
  ASSERT_EQ(start(), kOk);
  LosesTheFirstDirectoryChange kit(*kit_);
  std::u16string target = common::toUtf16(models().string());
  EXPECT_EQ(kit.ProDirectoryChange(target), kCommError);
  EXPECT_EQ(kit.ProSessionStatusGet(), kOk);  // the session itself is fine
  EXPECT_EQ(kit.ProDirectoryChange(target), kOk);
  std::u16string current;
  ASSERT_EQ(kit.ProDirectoryCurrentGet(current), kOk);
  EXPECT_EQ(current, kitDirectory(models()));
}

}  // namespace
}  // namespace toolkit::testing
