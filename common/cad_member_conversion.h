// Copying a CadMember into a member object and building one from a member object, in
// the order the client side expects the calls.
#pragma once

#include "common/cad_member.h"
#include "karvo/interfaces/co_cad_member.h"

namespace common {

// Sets, in this order: CAD system, name, file name, document number, part number, family
// type, action, type, root mark, reference, quantity (always 1), handle, regenerable
// (1 - NotRegenerable), and, only when the record has a generic, the generic's reference
// and type. Revision and the link properties are left alone. A failing call does not stop
// the others; the first failure is returned.
HRESULT copyCadMemberToMember(const CadMember& record, ICoCADMember* member);

// Reads the CAD system, name, file name, document number, part number, family type,
// action, type, root mark, reference, generic reference, generic type, handle and
// regenerable mark. The result always has a Generic, holding the generic reference's
// name and the generic type, even for a member without a generic (its token is 0). A
// failing read does not stop the others, and leaves its field as it was; the first
// failure is returned.
HRESULT cadMemberFromMember(ICoCADMember* member, CadMember& record);

}  // namespace common
