#include "common/cad_member.h"

namespace common {

// Out of line so that users of the header do not each instantiate the
// ownership code for the nested records.
CadMember::CadMember() = default;
CadMember::~CadMember() = default;
CadMember::CadMember(CadMember&&) noexcept = default;
CadMember& CadMember::operator=(CadMember&&) noexcept = default;

}  // namespace common
