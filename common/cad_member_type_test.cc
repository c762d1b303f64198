/*
 * Checks the type tables case by case, including codes with no row of their own (6, 7, 14, -1),
 * which must fall back to the unsupported row. Model-data text must match exactly and covers only
 * five types. The toolkit-to-code direction is not the inverse of the code-to-toolkit direction.
 */
#include "common/cad_member_type.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(CadMemberTypeTest, TablesPerCode) {
  const struct {
    CadMemberType type;
    std::string_view extension;
    ProModelType proType;
    std::string_view suffix;
    std::string_view threeLetterText;
  } cases[] = {
      {kTypeUnsupported, "", 2, "", "PRT"},
      {kTypePart, ".prt", 2, "-PRT", "PRT"},
      {kTypeAssembly, ".asm", 1, "-ASM", "ASM"},
      {kTypeDrawing, ".drw", 4, "-DRW", "DWG"},
      {kTypeDrawingFormat, ".frm", 33, "-FRM", "FRM"},
      {kTypeManufacturing, ".mfg", 37, "-MFG", "MFG"},
      {6, "", 2, "", "PRT"},
      {7, "", 2, "", "PRT"},
      {kTypeClientDefined, "", 2, "", "PRT"},
      {kTypeLayout, ".lay", 19, "-LAY", "LAY"},
      {kTypeSection, ".sec", 11, "-SEC", "SEC"},
      {kTypeDiagram, ".dgm", 121, "-DGM", "DGM"},
      {kTypeReport, ".rep", 105, "-REP", "REP"},
      {kTypeMarkup, ".mrk", 116, "-MRK", "MRK"},
      {14, "", 2, "", "PRT"},
      {-1, "", 2, "", "PRT"},
  };
  // Streaming the code into each expectation shows which case failed.
  for (const auto& c : cases) {
    EXPECT_EQ(extensionForType(c.type), c.extension) << c.type;
    EXPECT_EQ(modelTypeToProType(c.type), c.proType) << c.type;
    EXPECT_EQ(suffixForType(c.type), c.suffix) << c.type;
    EXPECT_EQ(threeLetterTextForType(c.type), c.threeLetterText) << c.type;
  }
}

TEST(CadMemberTypeTest, ModelDataTextComparedExactly) {
  const struct {
    std::string_view text;
    CadMemberType expected;
  } cases[] = {
      {"PRT", kTypePart}, {"ASM", kTypeAssembly}, {"DRW", kTypeDrawing}, {"FRM", kTypeDrawingFormat},
      {"MFG", kTypeManufacturing},
      // Layouts and the other kinds are not recognised from model data.
      {"LAY", kTypeUnsupported}, {"SEC", kTypeUnsupported}, {"DGM", kTypeUnsupported},
      {"REP", kTypeUnsupported}, {"MRK", kTypeUnsupported}, {"DWG", kTypeUnsupported},
      {"prt", kTypeUnsupported}, {"PRT ", kTypeUnsupported}, {"", kTypeUnsupported},
  };
  for (const auto& c : cases) EXPECT_EQ(typeFromModelDataText(c.text), c.expected) << c.text;
  // Because LAY is not recognised, a layout read from model data has no document-number suffix.
  EXPECT_EQ(suffixForType(typeFromModelDataText("LAY")), "");
}

TEST(CadMemberTypeTest, ProTypeToModelType) {
  const struct {
    ProModelType proType;
    CadMemberType expected;
  } cases[] = {
      {1, kTypeAssembly}, {2, kTypePart},       {4, kTypeDrawing},          {7, kTypeSection},
      {11, kTypeSection}, {19, kTypeLayout},    {33, kTypeDrawingFormat},   {37, kTypeManufacturing},
      {105, kTypeReport}, {116, kTypeMarkup},   {121, kTypeDiagram},        {-1, kTypePart},
      {0, kTypePart},     {3, kTypePart},       {999, kTypePart},
  };
  for (const auto& c : cases) EXPECT_EQ(proTypeToModelType(c.proType), c.expected) << c.proType;
}

}  // namespace
}  // namespace common
