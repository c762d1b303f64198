#include "karvo/proeadapter/proe_adapter.h"

#include "common/cad_member_conversion.h"
#include "common/cad_vocabulary.h"
#include "karvo/interfaces/class_ids.h"
#include "karvo/proeadapter/adapter_text.h"
#include "karvo/proeadapter/watchdog_operation.h"
#include "platform/automation/activation.h"

namespace karvo {

namespace {

constexpr const char* kRequiredKeys[] = {"SP:PART_NR", "SP:DOC_NR", "SP:PART_NAME", "SP:DOC_NAME"};

bool isInstance(const common::CadMember& member) { return member.FamilyType == common::kFamilyTypeInstance; }

// The key attributes a client always receives first, each asked for by its own name.
std::vector<common::CadAttribute> requiredAttributeRequests() {
  std::vector<common::CadAttribute> requests;
  for (const char* key : kRequiredKeys) {
    common::CadAttribute request;
    request.Name = key;
    request.AltNames.push_back(key);
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace

PROEAdapter::PROEAdapter(AdapterProcess& process) : process_(process) { process_.lockModule(); }

PROEAdapter::~PROEAdapter() { process_.unlockModule(); }

HRESULT PROEAdapter::SetWatchdog(ISarnelProcessWatchdog* watchdog) {
  return Watchdog.set(watchdog, process_.executableName);
}

HRESULT PROEAdapter::Test() { return S_OK; }

HRESULT PROEAdapter::Init(BSTR loadpoint) {
  std::optional<std::string> text;
  if (!takeText(loadpoint, text)) return E_FAIL;
  LoadPoint = text.value_or("");
  process_.ActiveCADSystem = process_.cadSystem;
  WatchdogOperation operation(Watchdog, "PROEInitCADSystem", InitTimeout);
  if (operation.unguarded()) return E_FAIL;
  // A failed start has been shown already; the client learns of it at its next call.
  process_.ActiveCADSystem->Start(StartFile.c_str());
  return S_OK;
}

HRESULT PROEAdapter::Open(BSTR filename, ICoCADMember* file_info) {
  // A path refused, or no watchdog to guard the work, fails as a model that cannot be
  // opened, before the CAD system is reached: the model opened before must not stay
  // current for the calls that follow.
  auto refuse = [&] {
    CurrentMember.reset();
    common::copyCadMemberToMember(common::CadMember(), file_info);
    return E_FAIL;
  };
  std::optional<std::string> path;
  const bool taken = takeText(filename, path);
  if (!process_.ActiveCADSystem) return E_FAIL;
  if (!taken) return refuse();
  const std::string file = path.value_or("");
  {
    WatchdogOperation operation(Watchdog, "PROEOpen", OperationTimeout);
    if (operation.unguarded()) return refuse();
    CurrentMember = process_.ActiveCADSystem->OpenByFileName(file);
    CurrentSession = process_.ActiveCADSystem->SessionNumber();
  }
  if (CurrentMember) {
    common::copyCadMemberToMember(*CurrentMember, file_info);
    return S_OK;
  }
  std::optional<common::CadMember> fallback;
  {
    WatchdogOperation operation(Watchdog, "PROEOpen", OperationTimeout);
    fallback = process_.ActiveCADSystem->MemberFromPathOnly(file);
  }
  common::copyCadMemberToMember(*fallback, file_info);
  return E_FAIL;
}

HRESULT PROEAdapter::Close() {
  if (!CurrentMember) return E_FAIL;
  CurrentMember.reset();
  return S_OK;
}

HRESULT PROEAdapter::GetAttributes(BSTR filename, ICoAttributeList* attributes) {
  if (!CurrentMember || !process_.ActiveCADSystem) return E_FAIL;
  std::optional<std::string> path;
  if (!takeText(filename, path)) return E_FAIL;
  const std::string file = path.value_or("");
  const std::vector<common::CadAttribute> requests = requiredAttributeRequests();
  ProECADSystem& system = *process_.ActiveCADSystem;
  {
    WatchdogOperation operation(Watchdog, "PROEGetRequiredAttributes", OperationTimeout);
    if (operation.unguarded()) return E_FAIL;
    if (!isInstance(*CurrentMember))
      system.GetRequiredAttributesWithRetry(*CurrentMember, file, requests);
    else
      system.AddInstanceKeyAttributes(*CurrentMember);
  }
  {
    WatchdogOperation operation(Watchdog, "PROEGetAttributes", OperationTimeout);
    if (operation.unguarded()) return E_FAIL;
    if (!isInstance(*CurrentMember))
      system.ReadAllParameters(file, CurrentMember->Attributes);
    else
      system.ReadAllParameters(*CurrentMember, CurrentMember->Attributes);
  }
  if (attributes) {
    for (const common::CadAttribute& attribute : CurrentMember->Attributes)
      attributes->Append(wideText(attribute.Name).get(), wideText(attribute.Value).get(), attribute.ValueType);
  }
  return S_OK;
}

HRESULT PROEAdapter::GetChildren(BSTR, ICoCADMemberList* children) {
  if (!CurrentMember || !process_.ActiveCADSystem) return E_FAIL;
  std::vector<common::CadMember> found;
  {
    WatchdogOperation operation(Watchdog, "PROEGetChildren", OperationTimeout);
    if (operation.unguarded()) return E_FAIL;
    process_.ActiveCADSystem->CollectChildren(*CurrentMember, found);
  }
  return pairLinksWithChildren(found, children) ? S_OK : E_FAIL;
}

bool PROEAdapter::pairLinksWithChildren(const std::vector<common::CadMember>& found, ICoCADMemberList* children) {
  automation::ComPtr<IClassFactory> factory;
  automation::ComPtr<ICoCADMember> member;
  if (!children ||
      FAILED(CoGetClassObject(CLSID_CoCADMember, CLSCTX_LOCAL_SERVER, nullptr, automation::iidOf<IClassFactory>(),
                              factory.putVoid())) ||
      FAILED(factory->CreateInstance(nullptr, ICoCADMember::iid, member.putVoid())))
    return false;  // nothing to fill: the children cannot be handed on
  factory.reset();
  for (const common::CadLink& link : CurrentMember->Links) {
    for (const common::CadMember& child : found) {
      if (link.ChildKey != child.DocNr) continue;
      common::copyCadMemberToMember(child, member.get());
      member->SetQuantity(link.Quantity);
      member->SetIsSuppressed(link.IsSuppressed);
      member->SetIsPlaced(link.IsPlaced);
      member->SetLinkType(wideText(link.LinkType).get());
      children->Add(member.get());
    }
  }
  return true;
}

HRESULT PROEAdapter::OpenMember(ICoCADMember* file) {
  if (!process_.ActiveCADSystem) return E_FAIL;
  WatchdogOperation operation(Watchdog, "PROEOpenMember", OperationTimeout);
  if (operation.unguarded() || !file) {
    // The member opened before must not stay current for what follows.
    CurrentMember.reset();
    return E_FAIL;
  }
  common::CadMember member;
  common::cadMemberFromMember(file, member);
  // A reference this process never issued (kept by a client from an earlier server
  // process) names no model here: the member is refused rather than worked on under
  // another name, and the model opened before must not stay current either.
  if (member.ModelName.foreign() || (member.Generic && member.Generic->ModelName.foreign())) {
    CurrentMember.reset();
    return E_FAIL;
  }
  CurrentMember = std::move(member);
  CurrentSession = process_.ActiveCADSystem->SessionNumber();
  if (isInstance(*CurrentMember)) process_.ActiveCADSystem->RetrieveInstance(*CurrentMember);
  return S_OK;
}

HRESULT PROEAdapter::GetMemberChildren(ICoCADMember* parent, ICoCADMemberList* children) {
  if (!CurrentMember) return E_FAIL;
  const automation::Bstr fileName = wideText(CurrentMember->FileName);
  {
    WatchdogOperation operation(Watchdog, "PROEGetMemberChildren", OperationTimeout);
    if (operation.unguarded()) return E_FAIL;
    // Through the interface, so that its own operation nests inside this one.
    static_cast<ISpecificCADAdapter*>(this)->GetChildren(fileName.get(), children);
    // Its result is not looked at; but children it did not list for want of a watchdog
    // must not pass for none.
    if (Watchdog.unguarded()) return E_FAIL;
  }
  common::copyCadMemberToMember(*CurrentMember, parent);
  return S_OK;
}

HRESULT PROEAdapter::Exit() {
  {
    // Goes on even when no watchdog can be had: ending the session is bounded by the kit
    // itself, and a server that stayed would keep its CAD process running.
    WatchdogOperation operation(Watchdog, "PROERestart", OperationTimeout);
    if (process_.ActiveCADSystem)
      process_.ActiveCADSystem->Stop();
    else
      process_.cadSystem->Stop();
  }
  process_.exitProcess();
  return S_OK;
}

HRESULT PROEAdapter::Restart() {
  if (!process_.ActiveCADSystem) return E_FAIL;
  WatchdogOperation operation(Watchdog, "PROERestart", InitTimeout);
  if (operation.unguarded()) return E_FAIL;
  process_.ActiveCADSystem->Stop();
  if (process_.ActiveCADSystem->Start(StartFile.c_str())) return S_OK;
  operation.leaveOpen();  // the watchdog sees the failed restart run out
  return E_FAIL;
}

HRESULT PROEAdapter::Initialized(LONG, LONG* initialized) {
  if (!initialized) return E_POINTER;
  *initialized = 1;
  return S_OK;
}

HRESULT PROEAdapter::TestIn() { return S_OK; }

HRESULT PROEAdapter::TestOut() { return S_OK; }

HRESULT PROEAdapter::Erase() {
  WatchdogOperation operation(Watchdog, "PROEErase", OperationTimeout);
  // A member of a session that ended is not in this one: a model of the same name may be.
  if (operation.unguarded() || !currentMemberInSession()) return E_FAIL;
  if (isInstance(*CurrentMember))
    process_.ActiveCADSystem->EraseInstance(*CurrentMember);
  else
    process_.ActiveCADSystem->EraseModel(*CurrentMember);
  return S_OK;
}

// Changes and saves answer what happened: a designation, change or save that did not
// happen is never answered as done, so that a client cannot take lost work for saved.
HRESULT PROEAdapter::DesignateParameter(ICoCADMember*, BSTR parameter_name) {
  std::optional<std::string> name;
  const bool taken = takeText(parameter_name, name);
  WatchdogOperation operation(Watchdog, "PROEDesignate", OperationTimeout);
  if (operation.unguarded() || !taken || !name || !currentMemberInSession()) return E_FAIL;
  return process_.ActiveCADSystem->DesignateModelParameters(*CurrentMember, *name) ? S_OK : E_FAIL;
}

HRESULT PROEAdapter::Save(ICoCADMember* member) {
  WatchdogOperation operation(Watchdog, "PROESave", OperationTimeout);
  if (operation.unguarded() || !member || !currentMemberInSession()) return E_FAIL;
  return process_.ActiveCADSystem->SaveModel(*CurrentMember) ? S_OK : E_FAIL;
}

HRESULT PROEAdapter::CreateParameter(ICoCADMember* member, BSTR name) {
  std::optional<std::string> text;
  const bool taken = takeText(name, text);
  WatchdogOperation operation(Watchdog, "PROECreateParameter", OperationTimeout);
  if (operation.unguarded() || !member || !taken || !text || !currentMemberInSession()) return E_FAIL;
  return process_.ActiveCADSystem->CreateModelParameter(*CurrentMember, *text) ? S_OK : E_FAIL;
}

HRESULT PROEAdapter::SetParameterValue(ICoCADMember* member, BSTR name, BSTR value) {
  std::optional<std::string> nameText;
  std::optional<std::string> valueText;
  const bool taken = takeText(name, nameText) && takeValue(value, valueText);
  WatchdogOperation operation(Watchdog, "PROESetParameterValue", OperationTimeout);
  if (operation.unguarded() || !member || !taken || !nameText || !valueText || !currentMemberInSession())
    return E_FAIL;
  return process_.ActiveCADSystem->SetModelParameterValue(*CurrentMember, *nameText, *valueText) ? S_OK : E_FAIL;
}

bool PROEAdapter::currentMemberInSession() const {
  return CurrentMember && process_.ActiveCADSystem && CurrentSession == process_.ActiveCADSystem->SessionNumber();
}

}  // namespace karvo
