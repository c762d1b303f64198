#include "common/cad_member_type.h"

#include <array>

namespace common {
namespace {

struct TypeRow {
  CadMemberType type;
  std::string_view extension;
  ProModelType proType;
  std::string_view suffix;
  std::string_view modelDataText;  // empty: never produced from model data
  std::string_view threeLetterText;
};

// Codes with files of their own. Every other code behaves like a part towards
// the toolkit and has no extension or suffix.
constexpr std::array<TypeRow, 11> kTypeRows = {{
    {kTypePart, ".prt", 2, "-PRT", "PRT", "PRT"},
    {kTypeAssembly, ".asm", 1, "-ASM", "ASM", "ASM"},
    {kTypeDrawing, ".drw", 4, "-DRW", "DRW", "DWG"},
    {kTypeDrawingFormat, ".frm", 33, "-FRM", "FRM", "FRM"},
    {kTypeManufacturing, ".mfg", 37, "-MFG", "MFG", "MFG"},
    {kTypeLayout, ".lay", 19, "-LAY", "", "LAY"},
    {kTypeSection, ".sec", 11, "-SEC", "", "SEC"},
    {kTypeDiagram, ".dgm", 121, "-DGM", "", "DGM"},
    {kTypeReport, ".rep", 105, "-REP", "", "REP"},
    {kTypeMarkup, ".mrk", 116, "-MRK", "", "MRK"},
    // Stands for every code without a row of its own.
    {kTypeUnsupported, "", 2, "", "", "PRT"},
}};

const TypeRow& rowFor(CadMemberType type) {
  for (const TypeRow& row : kTypeRows) {
    if (row.type == type) return row;
  }
  return kTypeRows.back();
}

// The reverse direction is not the inverse of the table: the toolkit's type 7
// also names sections, and 2 (part) is the fallback.
struct ProTypeRow {
  ProModelType proType;
  CadMemberType type;
};

constexpr std::array<ProTypeRow, 11> kProTypeRows = {{
    {1, kTypeAssembly},
    {2, kTypePart},
    {4, kTypeDrawing},
    {7, kTypeSection},
    {11, kTypeSection},
    {19, kTypeLayout},
    {33, kTypeDrawingFormat},
    {37, kTypeManufacturing},
    {105, kTypeReport},
    {116, kTypeMarkup},
    {121, kTypeDiagram},
}};

}  // namespace

std::string_view extensionForType(CadMemberType type) { return rowFor(type).extension; }

std::string_view suffixForType(CadMemberType type) { return rowFor(type).suffix; }

std::string_view threeLetterTextForType(CadMemberType type) { return rowFor(type).threeLetterText; }

ProModelType modelTypeToProType(CadMemberType type) { return rowFor(type).proType; }

CadMemberType typeFromModelDataText(std::string_view typeText) {
  if (typeText.empty()) return kTypeUnsupported;  // rows that model data never produces hold ""
  for (const TypeRow& row : kTypeRows) {
    if (row.modelDataText == typeText) return row.type;
  }
  return kTypeUnsupported;
}

CadMemberType proTypeToModelType(ProModelType proType) {
  for (const ProTypeRow& row : kProTypeRows) {
    if (row.proType == proType) return row.type;
  }
  return kTypePart;
}

}  // namespace common
