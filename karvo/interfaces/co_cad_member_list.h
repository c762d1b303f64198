// ICoCADMemberList: an ordered list of members, indexed from 0. GetAt copies the stored
// member's values into the object the caller passes.
#pragma once

#include "karvo/interfaces/co_cad_member.h"
#include "platform/automation/interface.h"

#define KARVO_ICOCADMEMBERLIST_METHODS(M)                                                        \
  M(1, Add, "Adds a member to the list", (ICoCADMember*, newmember))                             \
  M(2, GetAt, "Gets a member at a specified index", (LONG, index), (ICoCADMember*, output))      \
  M(3, Size, "Gets the list size", (LONG*, Size))                                                \
  M(4, SetAt, "Sets the member at a given index", (LONG, index), (ICoCADMember*, member))

AUTOMATION_INTERFACE(ICoCADMemberList, IDispatch, "CC75B7D1-E0D5-46F0-B613-2DF152B4BE5D",
                     "ICoCADMemberList Interface", KARVO_ICOCADMEMBERLIST_METHODS)
