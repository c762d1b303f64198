// Every property of a member, as a member object or a list entry holds it. Texts keep
// the difference between null and empty.
#pragma once

#include "karvo/interfaces/co_cad_member.h"
#include "platform/automation/bstr.h"

namespace karvo::objects {

struct MemberValues {
  automation::Bstr cadSystem, name, filename, docNr, partNr, familyType, action, linkType;
  LONG type = 0, isRoot = 0, reference = 0, quantity = 0, genericRef = 0, genericType = 0, isSuppressed = 0,
       revision = 0, handle = 0, isPlaced = 0, isRegenerable = 0;
};

// Reads every property from a member object (any implementation, local or remote).
HRESULT readMember(ICoCADMember* member, MemberValues& values);
// Sets every property of a member object.
HRESULT writeMember(const MemberValues& values, ICoCADMember* member);

}  // namespace karvo::objects
