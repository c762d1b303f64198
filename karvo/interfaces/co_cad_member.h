// ICoCADMember: the property bag that describes one CAD document (a member). Getters
// and setters are not always paired in the same order; callers bind by slot, so the
// order below is binding.
#pragma once

#include "platform/automation/interface.h"

// There are 19 properties, each with a setter and a getter. Names and codes are BSTR; flags,
// references, counts and types are LONG. Getters take a pointer, which the type library writes as
// [out]. Setters take the value as [in]. The number is both the DISPID and the slot minus 6, so
// GetType is DISPID 15 in slot 21 and SetType is DISPID 16 in slot 22. Where getter and setter
// change places, such as 17/18 against 19/20, the numbers follow the listed order, not the
// pairing. Swapping any two entries would send a caller bound to one slot to the other operation,
// even with the same signature.
#define KARVO_ICOCADMEMBER_METHODS(M)                                                              \
  M(1, SetCADSystem, "Sets the CAD system", (BSTR, cadsystem))                                     \
  M(2, GetCADSystem, "Gets the CAD system", (BSTR*, cadsystem))                                    \
  M(3, SetName, "Sets the name", (BSTR, name))                                                     \
  M(4, GetName, "Gets the name", (BSTR*, name))                                                    \
  M(5, SetFilename, "Sets the filename", (BSTR, filename))                                         \
  M(6, GetFilename, "Gets the filename", (BSTR*, filename))                                        \
  M(7, SetDocNR, "Sets the DOC_NR", (BSTR, docnr))                                                 \
  M(8, GetDocNR, "Gets the DOC_NR", (BSTR*, docnr))                                                \
  M(9, SetPartNR, "Sets the PART_NR", (BSTR, partnr))                                              \
  M(10, GetPartNR, "Gets the PART_NR", (BSTR*, partnr))                                            \
  M(11, SetFamilyType, "Sets the family type", (BSTR, famtype))                                    \
  M(12, GetFamilyType, "Gets the family type", (BSTR*, famtype))                                   \
  M(13, SetAction, "Sets the action", (BSTR, action))                                              \
  M(14, GetAction, "Gets the action", (BSTR*, action))                                             \
  M(15, GetType, "Gets the type", (LONG*, type))                                                   \
  M(16, SetType, "Sets the type", (LONG, type))                                                    \
  M(17, SetIsRoot, "Sets the is_root field", (LONG, isroot))                                       \
  M(18, GetIsRoot, "Gets the is_root field", (LONG*, isroot))                                      \
  M(19, GetReference, "Gets the CAD object reference", (LONG*, reference))                         \
  M(20, SetReference, "Sets the CAD object reference", (LONG, reference))                          \
  M(21, SetQuantity, "Sets the quantity", (LONG, quantity))                                        \
  M(22, GetQuantity, "Gets the quantity", (LONG*, quantity))                                       \
  M(23, SetGenericRef, "Sets the generic's reference", (LONG, reference))                          \
  M(24, GetGenericRef, "Gets the generic's reference", (LONG*, reference))                         \
  M(25, SetGenericType, "Sets the generic's type", (LONG, type))                                   \
  M(26, GetGenericType, "Gets the generic's type", (LONG*, type))                                  \
  M(27, GetIsSuppressed, "Gets the suppression status", (LONG*, suppressed))                       \
  M(28, SetIsSuppressed, "Sets the suppression status", (LONG, suppressed))                        \
  M(29, GetRevision, "Gets the revision number", (LONG*, revision))                                \
  M(30, SetRevision, "Sets the revision number", (LONG, revision))                                 \
  M(31, SetHandle, "Sets the object handle", (LONG, handle))                                       \
  M(32, GetHandle, "Gets the object handle", (LONG*, handle))                                      \
  M(33, GetIsPlaced, "method GetIsPlaced", (LONG*, placed))                                        \
  M(34, SetIsPlaced, "method SetIsPlaced", (LONG, placed))                                         \
  M(35, GetLinkType, "method GetLinkType", (BSTR*, linktype))                                      \
  M(36, SetLinkType, "method SetLinkType", (BSTR, linktype))                                       \
  M(37, GetIsRegenerable, "Determines if the component could be regenerated", (LONG*, regen))      \
  M(38, SetIsRegenerable, "Sets the component's regeneration status", (LONG, regen))

// As a dual interface derived from IDispatch, the member is reachable both by slot and by name.
// Its class is CLSID_CoCADMember, served by another local server. Operations such as
// ISpecificCADAdapter::Open, OpenMember and ICoCADMemberList::GetAt declare it as an [in]
// interface pointer, so a caller that wants a member described creates one and passes it in.
AUTOMATION_INTERFACE(ICoCADMember, IDispatch, "7FC96D6E-30A3-46F7-8961-68C761A94B50",
                     "ICoCADMember Interface", KARVO_ICOCADMEMBER_METHODS)
