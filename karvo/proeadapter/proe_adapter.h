// The adapter object: what a client creates and drives. It turns each call into work of
// the process's CAD-system object, reports work that can block to the watchdog as an
// operation with a time limit, and copies results into the client's member and list
// objects. Every method runs on the apartment thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/cad_member.h"
#include "karvo/interfaces/cad_adapter.h"
#include "karvo/interfaces/watchdog_client.h"
#include "karvo/proeadapter/watchdog_link.h"
#include "karvo/session/cad_system.h"
#include "platform/automation/object.h"

namespace karvo {

// What every adapter object of the process shares.
struct AdapterProcess {
  // The process's one CAD-system object.
  ProECADSystem* cadSystem = nullptr;
  // Set by every Init; the session methods go through it.
  ProECADSystem* ActiveCADSystem = nullptr;
  // Taken by each live adapter object, so that the server knows it is in use.
  std::function<void()> lockModule = [] {};
  std::function<void()> unlockModule = [] {};
  // Ends the server process with exit code 0 (Exit).
  std::function<void()> exitProcess;
  // Name of the server's executable, as registered with the watchdog.
  std::string executableName;
};

class PROEAdapter final : public automation::Implements<ISpecificCADAdapter, IWatchdogClient> {
 public:
  explicit PROEAdapter(AdapterProcess& process);
  ~PROEAdapter() override;

  // ISpecificCADAdapter
  HRESULT Init(BSTR loadpoint) override;
  HRESULT Open(BSTR filename, ICoCADMember* file_info) override;
  HRESULT Close() override;
  HRESULT GetAttributes(BSTR filename, ICoAttributeList* attributes) override;
  HRESULT GetChildren(BSTR filename, ICoCADMemberList* children) override;
  HRESULT Exit() override;
  HRESULT Restart() override;
  HRESULT Initialized(LONG cadsystem, LONG* Initialized) override;
  HRESULT TestIn() override;
  HRESULT TestOut() override;
  HRESULT SetStartFile(BSTR startfile) override;
  HRESULT OpenMember(ICoCADMember* file) override;
  HRESULT GetMemberChildren(ICoCADMember* parent, ICoCADMemberList* children) override;
  HRESULT Erase() override;
  HRESULT DesignateParameter(ICoCADMember* member, BSTR parameter_name) override;
  HRESULT Save(ICoCADMember* member) override;
  HRESULT CreateParameter(ICoCADMember* member, BSTR name) override;
  HRESULT SetParameterValue(ICoCADMember* member, BSTR name, BSTR value) override;

  // IWatchdogClient
  HRESULT SetWatchdog(ISarnelProcessWatchdog* watchdog) override;
  HRESULT Test() override;

 private:
  // Adds each child that a link names to children, with the link's quantity and marks;
  // false when no member object could be made to carry them.
  bool pairLinksWithChildren(const std::vector<common::CadMember>& found, ICoCADMemberList* children);
  // True when there is a current member and the CAD session it was opened in still runs:
  // a member of an ended session names a model that is gone, with every change made to it.
  bool currentMemberInSession() const;

  AdapterProcess& process_;
  // The watchdog handed in by SetWatchdog, the registration with it, and its
  // replacement when it can no longer be reached.
  WatchdogLink Watchdog;
  std::string ResourceFile;
  std::string StartFile;
  std::string SearchPath1;
  std::string SearchPath2;
  std::optional<common::CadMember> CurrentMember;
  // The CAD session (ProECADSystem::SessionNumber) in which CurrentMember was opened.
  unsigned long CurrentSession = 0;
  std::string LoadPoint;
  LONG InitTimeout = 60;
  LONG OperationTimeout = 60;
  LONG ModelTimeout = 180;
};

}  // namespace karvo
