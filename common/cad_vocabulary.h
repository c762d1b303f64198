#pragma once

#include <string_view>

namespace common {

// CAD-system names of the member vocabulary shared with the document-management
// side. The adapter itself only ever writes kCadSystemProe.
inline constexpr std::string_view kCadSystemOffice = "office";
inline constexpr std::string_view kCadSystemProe = "proe";
inline constexpr std::string_view kCadSystemAutocad = "autocad";
inline constexpr std::string_view kCadSystemSolidworks = "solidworks";
inline constexpr std::string_view kCadSystemAdobePdf = "adobe_pdf";
inline constexpr std::string_view kCadSystemTiffImage = "tiff_image";
inline constexpr std::string_view kCadSystemGeneric = "generic";
inline constexpr std::string_view kCadSystemMissingDependent = "missing_dependent";
inline constexpr std::string_view kCadSystemCouldNotRead = "could_not_read";

// Family types (CadMember::FamilyType).
inline constexpr std::string_view kFamilyTypeIndividual = "individual";  // not a family-table instance
inline constexpr std::string_view kFamilyTypeInstance = "instance";      // a family-table instance
inline constexpr std::string_view kFamilyTypeGeneric = "generic";        // owns a family table, not an instance

// Link type (CadLink::LinkType); the only one there is.
inline constexpr std::string_view kLinkTypeComponent = "component";

}  // namespace common
