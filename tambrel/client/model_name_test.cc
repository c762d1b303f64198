#include "tambrel/client/model_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tambrel::client {
namespace {

TEST(ModelNameTest, DashFormOfTheFileName) {
  struct Case {
    const char* path;
    const char* expected;  // the result, which starts as "unchanged"
  };
  const Case cases[] = {
      {"/models/bolt.prt", "bolt-prt"},
      {"bolt.prt", "bolt-prt"},                   // no directory
      {"/a.dir/model.prt.3", "model.prt-3"},      // the last '.' of the file name counts
      {"/models/a.", "a-"},
      {".prt", "-prt"},
      {"/models/noextension", "unchanged"},        // no '.' leaves the result alone
      {"/a.dir/noextension", "unchanged"},         // a '.' in the directory does not count
      {"/models/", "unchanged"},
      {"", "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string result = "unchanged";
    modelNameFromPath(c.path, result);
    EXPECT_EQ(result, c.expected);
  }
}

}  // namespace
}  // namespace tambrel::client
