/*
 * Fakes for the generic adapter's tests. Each specific-adapter method turns its name and a text
 * form of its arguments into one record call, which logs the call, runs any one-shot hook set for
 * that operation and answers from the shared CallLog. The factory numbers each adapter it makes,
 * shares the log and the live count with it, and can be told to fail either creation.
 */
#include "peers/genericcad/tests/fake_adapters.h"

#include "common/text.h"

namespace genericcad::testing {

// The length comes from SysStringLen, not from a terminator.
std::string textOf(BSTR text) {
  return text ? common::toNarrow(std::u16string_view(text, SysStringLen(text))) : "(null)";
}

namespace {

// The log names an object argument only by whether one was passed.
std::string objectOf(const void* object) { return object ? "object" : "null"; }

}  // namespace

// An entry reads like "#2 Open C:\m\bolt.prt object": number_ is the adapter's creation number,
// and the arguments follow after one space only when there are any.
HRESULT RecordingSpecificAdapter::record(const std::string& operation, const std::string& arguments) {
  log_->calls.push_back("#" + std::to_string(number_) + " " + operation + (arguments.empty() ? "" : " " + arguments));
  if (auto it = log_->during.find(operation); it != log_->during.end()) {
    // Once only: the hook stands for one call that came in meanwhile.
    const std::function<void()> hook = std::move(it->second);
    log_->during.erase(it);
    hook();
  }
  // A dead adapter's calls are still logged and still run their hooks; only the answer changes,
  // and it outranks any answer set for the operation.
  if (log_->dead.count(number_)) return RPC_E_DISCONNECTED;
  const auto answer = log_->answers.find(operation);
  return answer == log_->answers.end() ? S_OK : answer->second;
}

HRESULT RecordingSpecificAdapter::SetWatchdog(ISarnelProcessWatchdog* watchdog) {
  return record("SetWatchdog", objectOf(watchdog));
}
HRESULT RecordingSpecificAdapter::Open(BSTR filename, ICoCADMember* file_info) {
  return record("Open", textOf(filename) + " " + objectOf(file_info));
}
HRESULT RecordingSpecificAdapter::GetAttributes(BSTR filename, ICoAttributeList* attributes) {
  return record("GetAttributes", textOf(filename) + " " + objectOf(attributes));
}
HRESULT RecordingSpecificAdapter::GetChildren(BSTR filename, ICoCADMemberList* children) {
  return record("GetChildren", textOf(filename) + " " + objectOf(children));
}
HRESULT RecordingSpecificAdapter::Initialized(LONG cadsystem, LONG* initialized) {
  // The out value is set before recording, so a caller sees 1 even when the recorded answer is a
  // failure.
  if (initialized) *initialized = 1;
  return record("Initialized", std::to_string(cadsystem));
}
HRESULT RecordingSpecificAdapter::OpenMember(ICoCADMember* file) { return record("OpenMember", objectOf(file)); }
HRESULT RecordingSpecificAdapter::GetMemberChildren(ICoCADMember* parent, ICoCADMemberList* children) {
  return record("GetMemberChildren", objectOf(parent) + " " + objectOf(children));
}
HRESULT RecordingSpecificAdapter::DesignateParameter(ICoCADMember* member, BSTR parameter_name) {
  return record("DesignateParameter", objectOf(member) + " " + textOf(parameter_name));
}
HRESULT RecordingSpecificAdapter::Save(ICoCADMember* member) { return record("Save", objectOf(member)); }
HRESULT RecordingSpecificAdapter::CreateParameter(ICoCADMember* member, BSTR name) {
  return record("CreateParameter", objectOf(member) + " " + textOf(name));
}
HRESULT RecordingSpecificAdapter::SetParameterValue(ICoCADMember* member, BSTR name, BSTR value) {
  return record("SetParameterValue", objectOf(member) + " " + textOf(name) + " " + textOf(value));
}

// Handles are always 1, and every call succeeds.
HRESULT AcceptingWatchdog::BeginOperation(LONG, BSTR, LONG, LONG, LONG* ophandle) {
  if (ophandle) *ophandle = 1;
  return S_OK;
}
HRESULT AcceptingWatchdog::RegisterProcess(BSTR, LONG* processhandle) {
  if (processhandle) *processhandle = 1;
  return S_OK;
}

HRESULT FakeAdapterFactory::createAdapter(automation::ComPtr<ISpecificCADAdapter>& adapter) {
  // A failing answer returns before anything is made, so made stays as it was.
  if (FAILED(adapterAnswer)) return adapterAnswer;
  // made is raised first, so the first adapter is number 1; alive is shared, so the count falls
  // when that adapter is destroyed.
  const auto object = automation::make<RecordingSpecificAdapter>(log, ++made, alive);
  adapter = automation::ComPtr<ISpecificCADAdapter>(object.get());
  return S_OK;
}

HRESULT FakeAdapterFactory::createWatchdog(automation::ComPtr<ISarnelProcessWatchdog>& watchdog) {
  if (FAILED(watchdogAnswer)) return watchdogAnswer;
  const auto object = automation::make<AcceptingWatchdog>();
  watchdog = automation::ComPtr<ISarnelProcessWatchdog>(object.get());
  return S_OK;
}

}  // namespace genericcad::testing
