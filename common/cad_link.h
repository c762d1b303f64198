#pragma once

#include <cstdint>
#include <string>

#include "common/cad_vocabulary.h"

namespace common {

// One occurrence of a child below a parent, kept in the parent's Links.
struct CadLink {
  std::string ChildFileName;
  // Pairs the link with the child's record: the child's document number in
  // the adapter; in the batch tool the part after its first ':'.
  std::string ChildKey;
  std::string KeyPrefix;       // batch tool only: document number before its first ':'
  std::string ChildCadSystem;  // batch tool only
  std::int32_t IsInstance = 0; // batch tool only: 1 for a family-table instance
  std::int32_t IsSuppressed = 0;
  std::int32_t IsPlaced = 1;
  std::int32_t Quantity = 1;
  std::string LinkType = std::string(kLinkTypeComponent);
};

}  // namespace common
