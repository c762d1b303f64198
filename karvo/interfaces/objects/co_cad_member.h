// The member object: returns by its getters what its setters were last given.
#pragma once

#include "karvo/interfaces/co_cad_member.h"
#include "karvo/interfaces/objects/member_values.h"
#include "karvo/interfaces/objects/live_objects.h"
#include "platform/automation/object.h"

namespace karvo::objects {

// Holds every property in one MemberValues, the same struct the member list stores, so readMember
// and writeMember can move a whole member in or out through these methods.
class CoCADMember final : public automation::Implements<ICoCADMember> {
 public:
  // Each Set and Get pair touches one MemberValues field, so a Get returns what the last Set
  // stored, or the field's initial value; the setters never fail.
  HRESULT SetCADSystem(BSTR v) override { return setText(values_.cadSystem, v); }
  HRESULT GetCADSystem(BSTR* v) override { return getText(values_.cadSystem, v); }
  HRESULT SetName(BSTR v) override { return setText(values_.name, v); }
  HRESULT GetName(BSTR* v) override { return getText(values_.name, v); }
  HRESULT SetFilename(BSTR v) override { return setText(values_.filename, v); }
  HRESULT GetFilename(BSTR* v) override { return getText(values_.filename, v); }
  HRESULT SetDocNR(BSTR v) override { return setText(values_.docNr, v); }
  HRESULT GetDocNR(BSTR* v) override { return getText(values_.docNr, v); }
  HRESULT SetPartNR(BSTR v) override { return setText(values_.partNr, v); }
  HRESULT GetPartNR(BSTR* v) override { return getText(values_.partNr, v); }
  HRESULT SetFamilyType(BSTR v) override { return setText(values_.familyType, v); }
  HRESULT GetFamilyType(BSTR* v) override { return getText(values_.familyType, v); }
  HRESULT SetAction(BSTR v) override { return setText(values_.action, v); }
  HRESULT GetAction(BSTR* v) override { return getText(values_.action, v); }
  // Integer properties keep whatever value they are given, with no range check: SetQuantity(-5) is
  // stored and later returned as -5.
  HRESULT GetType(LONG* v) override { return getLong(values_.type, v); }
  HRESULT SetType(LONG v) override { return setLong(values_.type, v); }
  HRESULT SetIsRoot(LONG v) override { return setLong(values_.isRoot, v); }
  HRESULT GetIsRoot(LONG* v) override { return getLong(values_.isRoot, v); }
  HRESULT GetReference(LONG* v) override { return getLong(values_.reference, v); }
  HRESULT SetReference(LONG v) override { return setLong(values_.reference, v); }
  HRESULT SetQuantity(LONG v) override { return setLong(values_.quantity, v); }
  HRESULT GetQuantity(LONG* v) override { return getLong(values_.quantity, v); }
  HRESULT SetGenericRef(LONG v) override { return setLong(values_.genericRef, v); }
  HRESULT GetGenericRef(LONG* v) override { return getLong(values_.genericRef, v); }
  HRESULT SetGenericType(LONG v) override { return setLong(values_.genericType, v); }
  HRESULT GetGenericType(LONG* v) override { return getLong(values_.genericType, v); }
  HRESULT GetIsSuppressed(LONG* v) override { return getLong(values_.isSuppressed, v); }
  HRESULT SetIsSuppressed(LONG v) override { return setLong(values_.isSuppressed, v); }
  HRESULT GetRevision(LONG* v) override { return getLong(values_.revision, v); }
  HRESULT SetRevision(LONG v) override { return setLong(values_.revision, v); }
  HRESULT SetHandle(LONG v) override { return setLong(values_.handle, v); }
  HRESULT GetHandle(LONG* v) override { return getLong(values_.handle, v); }
  HRESULT GetIsPlaced(LONG* v) override { return getLong(values_.isPlaced, v); }
  HRESULT SetIsPlaced(LONG v) override { return setLong(values_.isPlaced, v); }
  // LinkType is text, unlike the integer properties around it, so it goes through the text
  // helpers.
  HRESULT GetLinkType(BSTR* v) override { return getText(values_.linkType, v); }
  HRESULT SetLinkType(BSTR v) override { return setText(values_.linkType, v); }
  HRESULT GetIsRegenerable(LONG* v) override { return getLong(values_.isRegenerable, v); }
  HRESULT SetIsRegenerable(LONG v) override { return setLong(values_.isRegenerable, v); }

 private:
  static HRESULT setText(automation::Bstr& field, BSTR value);
  static HRESULT getText(const automation::Bstr& field, BSTR* value);
  static HRESULT setLong(LONG& field, LONG value) {
    field = value;
    return S_OK;
  }
  // On a null output nothing is written and E_POINTER is returned, so callers must check the
  // result before reading.
  static HRESULT getLong(LONG field, LONG* value) {
    if (!value) return E_POINTER;
    *value = field;
    return S_OK;
  }

  // Integer properties start at 0 from MemberValues' initializers.
  MemberValues values_;
  // Counts this object as live from construction to destruction, which is how a server can tell
  // when the last object is gone.
  LiveObject live_;
};

}  // namespace karvo::objects
