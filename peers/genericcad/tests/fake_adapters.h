// In-process stand-ins for what the generic adapter works with: a specific adapter that
// records every call and answers as told, a watchdog that accepts everything, and a
// factory that makes them and can be told to fail.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "karvo/interfaces/cad_adapter.h"
#include "karvo/interfaces/watchdog_client.h"
#include "peers/genericcad/adapter_factory.h"
#include "platform/automation/object.h"

namespace genericcad::testing {

// What every fake of one test shares: the calls made, in order, each as "#N Operation
// arguments" (N counts the adapters created, from 1), and the answers to give.
struct CallLog {
  std::vector<std::string> calls;
  // Answer per operation name; S_OK for any other.
  std::map<std::string, HRESULT> answers;
  // Runs inside the named operation before it answers, as a call arriving while the
  // forwarded call waits would.
  std::map<std::string, std::function<void()>> during;
  // Adapters (by number) whose process has died: every call to them answers
  // RPC_E_DISCONNECTED, as a proxy to a dead process does.
  std::set<int> dead;
};

// The text of a BSTR for the log: "(null)" for a null one.
std::string textOf(BSTR text);

class RecordingSpecificAdapter final : public automation::Implements<ISpecificCADAdapter, IWatchdogClient> {
 public:
  RecordingSpecificAdapter(std::shared_ptr<CallLog> log, int number, std::shared_ptr<int> alive)
      : log_(std::move(log)), number_(number), alive_(std::move(alive)) {
    ++*alive_;
  }
  ~RecordingSpecificAdapter() override { --*alive_; }

  HRESULT SetWatchdog(ISarnelProcessWatchdog* watchdog) override;
  HRESULT Test() override { return record("Test"); }
  HRESULT Init(BSTR loadpoint) override { return record("Init", textOf(loadpoint)); }
  HRESULT Open(BSTR filename, ICoCADMember* file_info) override;
  HRESULT Close() override { return record("Close"); }
  HRESULT GetAttributes(BSTR filename, ICoAttributeList* attributes) override;
  HRESULT GetChildren(BSTR filename, ICoCADMemberList* children) override;
  HRESULT Exit() override { return record("Exit"); }
  HRESULT Restart() override { return record("Restart"); }
  HRESULT Initialized(LONG cadsystem, LONG* initialized) override;
  HRESULT TestIn() override { return record("TestIn"); }
  HRESULT TestOut() override { return record("TestOut"); }
  HRESULT SetStartFile(BSTR startfile) override { return record("SetStartFile", textOf(startfile)); }
  HRESULT OpenMember(ICoCADMember* file) override;
  HRESULT GetMemberChildren(ICoCADMember* parent, ICoCADMemberList* children) override;
  HRESULT Erase() override { return record("Erase"); }
  HRESULT DesignateParameter(ICoCADMember* member, BSTR parameter_name) override;
  HRESULT Save(ICoCADMember* member) override;
  HRESULT CreateParameter(ICoCADMember* member, BSTR name) override;
  HRESULT SetParameterValue(ICoCADMember* member, BSTR name, BSTR value) override;

 private:
  HRESULT record(const std::string& operation, const std::string& arguments = "");

  std::shared_ptr<CallLog> log_;
  int number_;
  std::shared_ptr<int> alive_;
};

class AcceptingWatchdog final : public automation::Implements<ISarnelProcessWatchdog> {
 public:
  HRESULT BeginOperation(LONG, BSTR, LONG, LONG, LONG* ophandle) override;
  HRESULT EndOperation(LONG, LONG) override { return S_OK; }
  HRESULT RegisterProcess(BSTR, LONG* processhandle) override;
  HRESULT UnregisterProcess(LONG) override { return S_OK; }
  HRESULT RegisterChildProcess(LONG, BSTR) override { return S_OK; }
  HRESULT SuspendOperation(LONG) override { return S_OK; }
  HRESULT ResumeOperation(LONG) override { return S_OK; }
};

class FakeAdapterFactory final : public SpecificAdapterFactory {
 public:
  HRESULT createAdapter(automation::ComPtr<ISpecificCADAdapter>& adapter) override;
  HRESULT createWatchdog(automation::ComPtr<ISarnelProcessWatchdog>& watchdog) override;

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  // Answers of the creations; a failure creates nothing.
  HRESULT adapterAnswer = S_OK;
  HRESULT watchdogAnswer = S_OK;
  // How many adapters were made, and how many of them still exist (are referenced).
  int made = 0;
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace genericcad::testing
