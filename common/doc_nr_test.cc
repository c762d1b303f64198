/*
 * Checks docNrFromFileName against a table of names and paths. Paths are written with the native
 * separator, or with the other platform's separator, which the code under test treats as an
 * ordinary character of the file name.
 */
#include "common/doc_nr.h"

#include <gtest/gtest.h>

#include "common/testing/native_path.h"

namespace common {
namespace {

using testing::nativePath;

// `path` written with the other platform's separator, which is part of a name here.
std::string foreignPath(std::string_view path) {
  std::string foreign(path);
  for (char& c : foreign) {
    // Only '/' is replaced, so on a '/' platform "C:/dir/model.prt" becomes the single name
    // "C:\dir\model.prt", which gives "C:\DIR\MODEL-PRT". On a '\\' platform the text keeps its
    // '/'.
    if (c == '/') c = kPathSeparator == '/' ? '\\' : '/';
  }
  return foreign;
}

TEST(DocNrTest, FromFileName) {
  const struct {
    std::string fileName;
    std::string expected;
  } cases[] = {
      {nativePath("/dir/model.prt"), "MODEL-PRT"},
      {"model.prt", "MODEL-PRT"},
      {"noext", "noext"},
      {nativePath("/dir.x/noext"), nativePath("/dir.x/noext")},
      {nativePath("/dir/"), nativePath("/dir/")},
      {"", ""},
      {nativePath("/a.b/Bolt_M8.Asm"), "BOLT_M8-ASM"},
      {"bracket.prt.7", "BRACKET.PRT-7"},
      {"model.", "MODEL-"},
      {".prt", "-PRT"},
      {nativePath("/dir/\xC3\xA4x.prt"), "\xC3\xA4X-PRT"},  // only ASCII letters change case
      {nativePath("C:/dir/model.prt"), "MODEL-PRT"},
      {foreignPath("C:/dir/model.prt"), foreignPath("C:/DIR/MODEL-PRT")},
  };
  for (const auto& c : cases) EXPECT_EQ(docNrFromFileName(c.fileName), c.expected) << c.fileName;
}

}  // namespace
}  // namespace common
