#include "common/doc_nr.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(DocNrTest, FromFileName) {
  const struct {
    std::string_view fileName;
    std::string_view expected;
  } cases[] = {
      {"/dir/model.prt", "MODEL-PRT"},
      {"model.prt", "MODEL-PRT"},
      {"noext", "noext"},
      {"/dir.x/noext", "/dir.x/noext"},
      {"/dir/", "/dir/"},
      {"", ""},
      {"/a.b/Bolt_M8.Asm", "BOLT_M8-ASM"},
      {"bracket.prt.7", "BRACKET.PRT-7"},
      {"model.", "MODEL-"},
      {".prt", "-PRT"},
      {"/dir/\xC3\xA4x.prt", "\xC3\xA4X-PRT"},  // only ASCII letters change case
      {"C:\\dir\\model.prt", "C:\\DIR\\MODEL-PRT"},  // '\\' is no separator here
  };
  for (const auto& c : cases) EXPECT_EQ(docNrFromFileName(c.fileName), c.expected) << c.fileName;
}

}  // namespace
}  // namespace common
