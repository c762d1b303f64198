#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/cad_attribute.h"
#include "common/cad_link.h"
#include "common/cad_member_type.h"
#include "common/reference_registry.h"

namespace common {

// One model, or one member of a model structure, between requests.
//
// A CadMember owns its Generic, its attributes and its links; destroying it
// destroys them. Its ModelName is a registered name, which outlives it. It can
// be moved but not copied.
struct CadMember {
  CadMember();
  ~CadMember();
  CadMember(CadMember&&) noexcept;
  CadMember& operator=(CadMember&&) noexcept;
  CadMember(const CadMember&) = delete;
  CadMember& operator=(const CadMember&) = delete;

  std::string Name;        // e.g. "model.prt", or an instance's key
  std::string FileName;    // full path without the version suffix
  std::string DocNr;
  std::string PartNr;
  std::string FamilyType;  // kFamilyType...
  std::string Action;      // travels with the member; never read or set here
  std::string CadSystem;   // kCadSystem...
  // For a family-table instance: stands for its generic model; only its
  // ModelName and Type carry meaning. May be absent.
  std::unique_ptr<CadMember> Generic;
  std::int32_t NotRegenerable = 0;
  // The model name without extension, as the CAD toolkit uses it; its token
  // is the member's Reference. In the batch tool it is only that token.
  RegisteredName ModelName;
  CadMemberType Type = kTypeUnsupported;
  std::vector<CadAttribute> Attributes;  // in the order they were read
  std::vector<CadLink> Links;            // one per child occurrence
  std::int32_t IsRoot = 0;
  std::int32_t Handle = 0;  // CAD toolkit model handle of a retrieved instance
};

}  // namespace common
