// Conversion between CadMember records and member objects, and the split of a child's
// document number into a link's keys.
#include <new>

#include "tambrel/client/bstr_text.h"
#include "tambrel/client/cad_adapter_client_com.h"

namespace tambrel::client {

std::unique_ptr<common::CadMember> CADAdapterClientCOM::MemberFromCOM(ICoCADMember* object) {
  if (!object) return nullptr;
  try {
    auto member = std::make_unique<common::CadMember>();
    automation::Bstr cadSystem, name, fileName, docNr, partNr, familyType, action;
    LONG type = 0, isRoot = 0, reference = 0, genericRef = 0, genericType = 0, handle = 0, regenerable = 0;
    // The getters run in this order, and the first failure ends the conversion.
    if (FAILED(object->GetCADSystem(cadSystem.out())) || FAILED(object->GetName(name.out())) ||
        FAILED(object->GetFilename(fileName.out())) || FAILED(object->GetDocNR(docNr.out())) ||
        FAILED(object->GetPartNR(partNr.out())) || FAILED(object->GetFamilyType(familyType.out())) ||
        FAILED(object->GetAction(action.out())) || FAILED(object->GetType(&type)) ||
        FAILED(object->GetIsRoot(&isRoot)) || FAILED(object->GetReference(&reference)) ||
        FAILED(object->GetGenericRef(&genericRef)) || FAILED(object->GetGenericType(&genericType)) ||
        FAILED(object->GetHandle(&handle)) || FAILED(object->GetIsRegenerable(&regenerable))) {
      return nullptr;
    }
    member->Name = fromBstr(name);
    member->FileName = fromBstr(fileName);
    member->DocNr = fromBstr(docNr);
    member->PartNr = fromBstr(partNr);
    member->FamilyType = fromBstr(familyType);
    member->Action = fromBstr(action);
    member->CadSystem = fromBstr(cadSystem);
    member->Type = type;
    member->IsRoot = isRoot;
    member->ModelName = common::RegisteredName::fromReference(reference);
    member->Handle = handle;
    member->NotRegenerable = regenerable == 0 ? 1 : 0;
    // Always present, so that callers may read the generic's token and type unchecked.
    member->Generic = std::make_unique<common::CadMember>();
    member->Generic->ModelName = common::RegisteredName::fromReference(genericRef);
    member->Generic->Type = genericType;
    return member;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CADAdapterClientCOM::MemberToCOM(const common::CadMember& member, automation::ComPtr<ICoCADMember>& object) {
  object.reset();
  try {
    automation::ComPtr<ICoCADMember> created;
    if (FAILED(factory_->CreateMember(created.put())) || !created) return;
    // A text that cannot be converted fails like its setter.
    auto text = [](const std::string& value) { return toBstr(value); };
    const automation::Bstr cadSystem = text(member.CadSystem), name = text(member.Name),
                           fileName = text(member.FileName), docNr = text(member.DocNr),
                           partNr = text(member.PartNr), familyType = text(member.FamilyType),
                           action = text(member.Action);
    for (const automation::Bstr* converted : {&cadSystem, &name, &fileName, &docNr, &partNr, &familyType, &action}) {
      if (converted->isNull()) return;
    }
    const LONG genericType = member.Generic ? member.Generic->Type : 0;
    const LONG genericRef = member.Generic ? member.Generic->ModelName.reference() : 0;
    ICoCADMember* m = created.get();
    // The batch tool's own order: the generic's type before its reference, the handle
    // last, and no regeneration status.
    if (FAILED(m->SetCADSystem(cadSystem.get())) || FAILED(m->SetName(name.get())) ||
        FAILED(m->SetFilename(fileName.get())) || FAILED(m->SetDocNR(docNr.get())) ||
        FAILED(m->SetPartNR(partNr.get())) || FAILED(m->SetFamilyType(familyType.get())) ||
        FAILED(m->SetAction(action.get())) || FAILED(m->SetType(member.Type)) ||
        FAILED(m->SetIsRoot(member.IsRoot)) || FAILED(m->SetReference(member.ModelName.reference())) ||
        FAILED(m->SetQuantity(1)) || FAILED(m->SetGenericType(genericType)) ||
        FAILED(m->SetGenericRef(genericRef)) || FAILED(m->SetHandle(member.Handle))) {
      return;
    }
    object = std::move(created);
  } catch (const std::bad_alloc&) {
    object.reset();
  }
}

void CADAdapterClientCOM::SplitDocumentNumber(common::CadLink& link, std::string_view documentNumber) {
  try {
    const std::string_view number = documentNumber.substr(0, kMaxDocumentNumberLength);
    const std::size_t colon = number.find(':');
    if (colon == std::string_view::npos) {
      link.KeyPrefix.clear();
      link.ChildKey = number;
      return;
    }
    link.KeyPrefix = number.substr(0, colon);
    link.ChildKey = number.substr(colon + 1);
  } catch (const std::bad_alloc&) {
    // Keys that cannot be stored stay as they were; the caller's link is still usable.
  }
}

}  // namespace tambrel::client
