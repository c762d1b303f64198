#include "karvo/proeadapter/proe_adapter.h"

#include "common/cad_member_conversion.h"
#include "common/cad_vocabulary.h"
#include "karvo/interfaces/class_ids.h"
#include "karvo/proeadapter/adapter_text.h"
#include "karvo/proeadapter/watchdog_operation.h"
#include "platform/automation/activation.h"

namespace karvo {

namespace {

constexpr const char* kCadChildName = "xtop.exe";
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
  Watchdog = automation::ComPtr<ISarnelProcessWatchdog>(watchdog);
  if (!Watchdog) return E_FAIL;
  const automation::Bstr name = wideText(process_.executableName);
  if (FAILED(Watchdog->RegisterProcess(name.get(), &ProcessHandle))) return E_FAIL;
  const automation::Bstr child = wideText(kCadChildName);
  return SUCCEEDED(Watchdog->RegisterChildProcess(ProcessHandle, child.get())) ? S_OK : E_FAIL;
}

HRESULT PROEAdapter::Test() { return S_OK; }

HRESULT PROEAdapter::Init(BSTR loadpoint) {
  const std::optional<std::string> text = narrowText(loadpoint);
  if (!fitsTextField(text)) return E_FAIL;
  LoadPoint = text.value_or("");
  process_.ActiveCADSystem = process_.cadSystem;
  WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEInitCADSystem", InitTimeout);
  // A failed start has been shown already; the client learns of it at its next call.
  process_.ActiveCADSystem->Start(StartFile.c_str());
  return S_OK;
}

HRESULT PROEAdapter::Open(BSTR filename, ICoCADMember* file_info) {
  const std::optional<std::string> path = narrowText(filename);
  if (!process_.ActiveCADSystem) return E_FAIL;
  if (!fitsTextField(path)) {
    // Refused like a model that cannot be opened: the model opened before must not
    // stay current for the calls that follow.
    CurrentMember.reset();
    common::copyCadMemberToMember(common::CadMember(), file_info);
    return E_FAIL;
  }
  const std::string file = path.value_or("");
  {
    WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEOpen", OperationTimeout);
    CurrentMember = process_.ActiveCADSystem->OpenByFileName(file);
  }
  if (CurrentMember) {
    common::copyCadMemberToMember(*CurrentMember, file_info);
    return S_OK;
  }
  std::optional<common::CadMember> fallback;
  {
    WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEOpen", OperationTimeout);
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
  const std::optional<std::string> path = narrowText(filename);
  if (!fitsTextField(path)) return E_FAIL;
  const std::string file = path.value_or("");
  const std::vector<common::CadAttribute> requests = requiredAttributeRequests();
  ProECADSystem& system = *process_.ActiveCADSystem;
  {
    WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEGetRequiredAttributes", OperationTimeout);
    if (!isInstance(*CurrentMember))
      system.GetRequiredAttributesWithRetry(*CurrentMember, file, requests);
    else
      system.AddInstanceKeyAttributes(*CurrentMember);
  }
  {
    WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEGetAttributes", OperationTimeout);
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
    WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEGetChildren", OperationTimeout);
    process_.ActiveCADSystem->CollectChildren(*CurrentMember, found);
  }
  return pairLinksWithChildren(found, children) ? S_OK : E_FAIL;
}

bool PROEAdapter::pairLinksWithChildren(const std::vector<common::CadMember>& found, ICoCADMemberList* children) {
  automation::ComPtr<IClassFactory> factory;
  automation::ComPtr<ICoCADMember> member;
  if (!children ||
      FAILED(CoGetClassObject(CLSID_CoCADMember, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::iid,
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
  WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEOpenMember", OperationTimeout);
  common::CadMember member;
  common::cadMemberFromMember(file, member);
  CurrentMember = std::move(member);
  if (isInstance(*CurrentMember)) process_.ActiveCADSystem->RetrieveInstance(*CurrentMember);
  return S_OK;
}

HRESULT PROEAdapter::GetMemberChildren(ICoCADMember* parent, ICoCADMemberList* children) {
  if (!CurrentMember) return E_FAIL;
  const automation::Bstr fileName = wideText(CurrentMember->FileName);
  {
    WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEGetMemberChildren", OperationTimeout);
    // Through the interface, so that its own operation nests inside this one.
    static_cast<ISpecificCADAdapter*>(this)->GetChildren(fileName.get(), children);
  }
  common::copyCadMemberToMember(*CurrentMember, parent);
  return S_OK;
}

HRESULT PROEAdapter::Exit() {
  {
    WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROERestart", OperationTimeout);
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
  WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROERestart", InitTimeout);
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
  WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEErase", OperationTimeout);
  if (!CurrentMember || !process_.ActiveCADSystem) return E_FAIL;
  if (isInstance(*CurrentMember))
    process_.ActiveCADSystem->EraseInstance(*CurrentMember);
  else
    process_.ActiveCADSystem->EraseModel(*CurrentMember);
  return S_OK;
}

HRESULT PROEAdapter::DesignateParameter(ICoCADMember*, BSTR parameter_name) {
  const std::optional<std::string> name = narrowText(parameter_name);
  WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROEDesignate", OperationTimeout);
  if (CurrentMember && process_.ActiveCADSystem && name && fitsTextField(name))
    process_.ActiveCADSystem->DesignateModelParameters(*CurrentMember, *name);
  return S_OK;
}

HRESULT PROEAdapter::Save(ICoCADMember* member) {
  WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROESave", OperationTimeout);
  if (member && CurrentMember && process_.ActiveCADSystem) process_.ActiveCADSystem->SaveModel(*CurrentMember);
  return S_OK;
}

HRESULT PROEAdapter::CreateParameter(ICoCADMember* member, BSTR name) {
  const std::optional<std::string> text = narrowText(name);
  WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROECreateParameter", OperationTimeout);
  if (!member || !text || !fitsTextField(text) || !CurrentMember || !process_.ActiveCADSystem) return E_FAIL;
  return process_.ActiveCADSystem->CreateModelParameter(*CurrentMember, *text) ? S_OK : E_FAIL;
}

HRESULT PROEAdapter::SetParameterValue(ICoCADMember* member, BSTR name, BSTR value) {
  const std::optional<std::string> nameText = narrowText(name);
  const std::optional<std::string> valueText = narrowText(value);
  WatchdogOperation operation(Watchdog.get(), ProcessHandle, "PROESetParameterValue", OperationTimeout);
  if (!member || !nameText || !valueText || !fitsTextField(nameText) || !CurrentMember || !process_.ActiveCADSystem)
    return E_FAIL;
  return process_.ActiveCADSystem->SetModelParameterValue(*CurrentMember, *nameText, *valueText) ? S_OK : E_FAIL;
}

}  // namespace karvo
