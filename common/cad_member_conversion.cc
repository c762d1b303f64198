#include "common/cad_member_conversion.h"

#include "common/text.h"
#include "platform/automation/in_order.h"

namespace common {

namespace {

using automation::Bstr;


Bstr wide(const std::string& text) { return Bstr(toUtf16(text)); }

HRESULT readText(ICoCADMember* m, HRESULT (ICoCADMember::*getter)(BSTR*), std::string& out) {
  Bstr value;
  const HRESULT hr = (m->*getter)(value.out());
  if (SUCCEEDED(hr)) out = toNarrow(value.view());
  return hr;
}

}  // namespace

HRESULT copyCadMemberToMember(const CadMember& r, ICoCADMember* m) {
  if (!m) return E_POINTER;
  HRESULT hr = automation::inOrder([&] { return m->SetCADSystem(wide(r.CadSystem).get()); },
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
  if (FAILED(hr) || !r.Generic) return hr;
  return automation::inOrder([&] { return m->SetGenericRef(r.Generic->ModelName.reference()); },
                 [&] { return m->SetGenericType(r.Generic->Type); });
}

HRESULT cadMemberFromMember(ICoCADMember* m, CadMember& r) {
  if (!m) return E_POINTER;
  LONG reference = 0, genericRef = 0, genericType = 0, regenerable = 0;
  r.Generic = std::make_unique<CadMember>();
  const HRESULT hr = automation::inOrder(
      [&] { return readText(m, &ICoCADMember::GetCADSystem, r.CadSystem); },
      [&] { return readText(m, &ICoCADMember::GetName, r.Name); },
      [&] { return readText(m, &ICoCADMember::GetFilename, r.FileName); },
      [&] { return readText(m, &ICoCADMember::GetDocNR, r.DocNr); },
      [&] { return readText(m, &ICoCADMember::GetPartNR, r.PartNr); },
      [&] { return readText(m, &ICoCADMember::GetFamilyType, r.FamilyType); },
      [&] { return readText(m, &ICoCADMember::GetAction, r.Action); }, [&] { return m->GetType(&r.Type); },
      [&] { return m->GetIsRoot(&r.IsRoot); }, [&] { return m->GetReference(&reference); },
      [&] { return m->GetGenericRef(&genericRef); }, [&] { return m->GetGenericType(&genericType); },
      [&] { return m->GetHandle(&r.Handle); }, [&] { return m->GetIsRegenerable(&regenerable); });
  r.ModelName = RegisteredName::fromReference(reference);
  r.Generic->ModelName = RegisteredName::fromReference(genericRef);
  r.Generic->Type = genericType;
  r.NotRegenerable = 1 - regenerable;
  return hr;
}

}  // namespace common
