/*
 * Converts between CadMember records and ICoCADMember automation objects, in both directions.
 * Narrow text is widened into a temporary Bstr for each setter, and each getter's text is narrowed
 * back with readText. Each step is one lambda handed to automation::everyInOrder.
 * copyCadMemberToMember makes a second everyInOrder pass for the generic's two properties and
 * keeps the first pass's failure ahead of the second's.
 */
#include "common/cad_member_conversion.h"

#include "common/text.h"
#include "platform/automation/in_order.h"

namespace common {

namespace {

using automation::Bstr;


// The Bstr is a temporary that lives until the end of the full expression, so the pointer from
// get() stays valid for the whole setter call that receives it.
Bstr wide(const std::string& text) { return Bstr(toUtf16(text)); }

// Calls the given getter through a member-function pointer. out is overwritten only on success, so
// a failed read keeps the caller's earlier text.
HRESULT readText(ICoCADMember* m, HRESULT (ICoCADMember::*getter)(BSTR*), std::string& out) {
  Bstr value;
  const HRESULT hr = (m->*getter)(value.out());
  if (SUCCEEDED(hr)) out = toNarrow(value.view());
  return hr;
}

}  // namespace

// Returns E_POINTER for a null member before any call is made.
HRESULT copyCadMemberToMember(const CadMember& r, ICoCADMember* m) {
  if (!m) return E_POINTER;
  const HRESULT hr = automation::everyInOrder([&] { return m->SetCADSystem(wide(r.CadSystem).get()); },
                       [&] { return m->SetName(wide(r.Name).get()); },
                       [&] { return m->SetFilename(wide(r.FileName).get()); },
                       [&] { return m->SetDocNR(wide(r.DocNr).get()); },
                       [&] { return m->SetPartNR(wide(r.PartNr).get()); },
                       [&] { return m->SetFamilyType(wide(r.FamilyType).get()); },
                       [&] { return m->SetAction(wide(r.Action).get()); }, [&] { return m->SetType(r.Type); },
                       [&] { return m->SetIsRoot(r.IsRoot); },
                       [&] { return m->SetReference(r.ModelName.reference()); },
                       [&] { return m->SetQuantity(1); }, [&] { return m->SetHandle(r.Handle); },
                       [&] { return m->SetIsRegenerable(1 - r.NotRegenerable); });
  // Without a generic, neither generic setter is called and the first pass's result is the answer.
  if (!r.Generic) return hr;
  const HRESULT generic = automation::everyInOrder([&] { return m->SetGenericRef(r.Generic->ModelName.reference()); },
                                                   [&] { return m->SetGenericType(r.Generic->Type); });
  // The first pass's failure wins; the generic pass's result is returned only when the first pass
  // succeeded.
  return FAILED(hr) ? hr : generic;
}

HRESULT cadMemberFromMember(ICoCADMember* m, CadMember& r) {
  if (!m) return E_POINTER;
  // Any Generic the record already held is replaced with a fresh default before reading, because
  // the generic-reference and generic-type reads below write into it. If those reads fail, it
  // keeps an empty ModelName and type 0.
  r.Generic = std::make_unique<CadMember>();
  // Each number goes into its field only when it was read.
  auto readLong = [m](HRESULT (ICoCADMember::*getter)(LONG*), auto&& store) {
    // Starts at 0, but store runs only on success, so a failed read never writes this value.
    LONG value = 0;
    const HRESULT hr = (m->*getter)(&value);
    if (SUCCEEDED(hr)) store(value);
    return hr;
  };
  const HRESULT hr = automation::everyInOrder(
      [&] { return readText(m, &ICoCADMember::GetCADSystem, r.CadSystem); },
      [&] { return readText(m, &ICoCADMember::GetName, r.Name); },
      [&] { return readText(m, &ICoCADMember::GetFilename, r.FileName); },
      [&] { return readText(m, &ICoCADMember::GetDocNR, r.DocNr); },
      [&] { return readText(m, &ICoCADMember::GetPartNR, r.PartNr); },
      [&] { return readText(m, &ICoCADMember::GetFamilyType, r.FamilyType); },
      [&] { return readText(m, &ICoCADMember::GetAction, r.Action); },
      [&] { return readLong(&ICoCADMember::GetType, [&](LONG v) { r.Type = v; }); },
      [&] { return readLong(&ICoCADMember::GetIsRoot, [&](LONG v) { r.IsRoot = v; }); },
      [&] { return readLong(&ICoCADMember::GetReference, [&](LONG v) { r.ModelName = RegisteredName::fromReference(v); }); },
      [&] { return readLong(&ICoCADMember::GetGenericRef, [&](LONG v) { r.Generic->ModelName = RegisteredName::fromReference(v); }); },
      [&] { return readLong(&ICoCADMember::GetGenericType, [&](LONG v) { r.Generic->Type = v; }); },
      [&] { return readLong(&ICoCADMember::GetHandle, [&](LONG v) { r.Handle = v; }); },
      [&] { return readLong(&ICoCADMember::GetIsRegenerable, [&](LONG v) { r.NotRegenerable = 1 - v; }); });
  return hr;
}

}  // namespace common
