/*
 * Copies a member's complete set of properties between a MemberValues and any ICoCADMember, using
 * only that interface's own getters and setters, so one snapshot can be taken from, or written to,
 * a local or a remote member. readMember and writeMember visit the same nineteen properties in the
 * same order. Each rejects a null member with E_POINTER before making any call.
 */
#include "karvo/interfaces/objects/member_values.h"

#include "platform/automation/in_order.h"

namespace karvo::objects {

// If a getter fails, v may still hold values from the getters that ran before it, so callers such
// as Add discard v whenever the result is a failure.
HRESULT readMember(ICoCADMember* m, MemberValues& v) {
  if (!m) return E_POINTER;
  // Each getter writes into its own field of v; text fields receive their value through out().
  // Which HRESULT is returned after a failing getter is decided by inOrder.
  return automation::inOrder([&] { return m->GetCADSystem(v.cadSystem.out()); }, [&] { return m->GetName(v.name.out()); },
                  [&] { return m->GetFilename(v.filename.out()); }, [&] { return m->GetDocNR(v.docNr.out()); },
                  [&] { return m->GetPartNR(v.partNr.out()); },
                  [&] { return m->GetFamilyType(v.familyType.out()); },
                  [&] { return m->GetAction(v.action.out()); }, [&] { return m->GetType(&v.type); },
                  [&] { return m->GetIsRoot(&v.isRoot); }, [&] { return m->GetReference(&v.reference); },
                  [&] { return m->GetQuantity(&v.quantity); }, [&] { return m->GetGenericRef(&v.genericRef); },
                  [&] { return m->GetGenericType(&v.genericType); },
                  [&] { return m->GetIsSuppressed(&v.isSuppressed); },
                  [&] { return m->GetRevision(&v.revision); }, [&] { return m->GetHandle(&v.handle); },
                  [&] { return m->GetIsPlaced(&v.isPlaced); }, [&] { return m->GetLinkType(v.linkType.out()); },
                  [&] { return m->GetIsRegenerable(&v.isRegenerable); });
}

HRESULT writeMember(const MemberValues& v, ICoCADMember* m) {
  if (!m) return E_POINTER;
  // Texts go in through get() and integers by value, mirroring the reads above field for field.
  return automation::inOrder([&] { return m->SetCADSystem(v.cadSystem.get()); }, [&] { return m->SetName(v.name.get()); },
                  [&] { return m->SetFilename(v.filename.get()); }, [&] { return m->SetDocNR(v.docNr.get()); },
                  [&] { return m->SetPartNR(v.partNr.get()); },
                  [&] { return m->SetFamilyType(v.familyType.get()); },
                  [&] { return m->SetAction(v.action.get()); }, [&] { return m->SetType(v.type); },
                  [&] { return m->SetIsRoot(v.isRoot); }, [&] { return m->SetReference(v.reference); },
                  [&] { return m->SetQuantity(v.quantity); }, [&] { return m->SetGenericRef(v.genericRef); },
                  [&] { return m->SetGenericType(v.genericType); },
                  [&] { return m->SetIsSuppressed(v.isSuppressed); }, [&] { return m->SetRevision(v.revision); },
                  [&] { return m->SetHandle(v.handle); }, [&] { return m->SetIsPlaced(v.isPlaced); },
                  [&] { return m->SetLinkType(v.linkType.get()); },
                  [&] { return m->SetIsRegenerable(v.isRegenerable); });
}

}  // namespace karvo::objects
