#pragma once

#include <cstdint>
#include <string_view>

namespace common {

// Model type code of a member, held in CadMember::Type and passed as the member
// Type. A plain 32-bit integer because members coming back from the client may
// carry any value; the codes the system knows are named below (6 and 7 are
// unused).
using CadMemberType = std::int32_t;

inline constexpr CadMemberType kTypeUnsupported = 0;
inline constexpr CadMemberType kTypePart = 1;
inline constexpr CadMemberType kTypeAssembly = 2;
inline constexpr CadMemberType kTypeDrawing = 3;
inline constexpr CadMemberType kTypeDrawingFormat = 4;
inline constexpr CadMemberType kTypeManufacturing = 5;
inline constexpr CadMemberType kTypeClientDefined = 8;  // only ever set by the client
inline constexpr CadMemberType kTypeLayout = 9;
inline constexpr CadMemberType kTypeSection = 10;
inline constexpr CadMemberType kTypeDiagram = 11;
inline constexpr CadMemberType kTypeReport = 12;
inline constexpr CadMemberType kTypeMarkup = 13;

// The CAD toolkit's model type code (as used to look up and retrieve models).
using ProModelType = std::int32_t;

// File extension of the type with its dot (".prt"); empty for codes without
// files of their own (0, 6, 7, 8 and unknown codes).
std::string_view extensionForType(CadMemberType type);

// Document-number suffix ("-PRT"; "-DRW" for drawings); empty for codes
// without files of their own.
std::string_view suffixForType(CadMemberType type);

// Three-letter text naming the type of a component whose model cannot be
// reached ("PRT"; "DWG" for drawings); "PRT" for codes without files of their
// own.
std::string_view threeLetterTextForType(CadMemberType type);

// Code for the type text of the CAD system's model data, compared exactly:
// "PRT", "ASM", "DRW", "FRM", "MFG" give 1 to 5, anything else gives 0.
CadMemberType typeFromModelDataText(std::string_view typeText);

// Toolkit model type for a code: 1 -> 2, 2 -> 1, 3 -> 4, 4 -> 33, 5 -> 37,
// 9 -> 19, 10 -> 11, 11 -> 121, 12 -> 105, 13 -> 116; every other code -> 2.
ProModelType modelTypeToProType(CadMemberType type);

// Code for a toolkit model type, used for components whose model cannot be
// reached: 1 -> 2, 2 -> 1, 4 -> 3, 7 -> 10, 11 -> 10, 19 -> 9, 33 -> 4,
// 37 -> 5, 105 -> 12, 116 -> 13, 121 -> 11; -1 and every other value -> 1.
CadMemberType proTypeToModelType(ProModelType proType);

}  // namespace common
