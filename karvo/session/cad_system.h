// The CAD-system object: the one CAD session of the process, which every adapter object
// reaches. It starts the session or reuses the running one, ends it, restarts it where a
// model operation finds the connection lost, and hands the model work to the model
// services it owns. Everything runs on the apartment thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cad_member.h"
#include "karvo/model/model_services.h"
#include "platform/toolkit/toolkit.h"

namespace karvo {

// What an adapter needs of a CAD system.
class CADSystem {
 public:
  CADSystem() = default;
  CADSystem(const CADSystem&) = delete;
  CADSystem& operator=(const CADSystem&) = delete;
  virtual ~CADSystem() = default;

  // True when a session was started now or found running; one lost while it starts is
  // found gone by the next call. startFile may be null. Every failure has been shown in
  // a message box.
  virtual bool Start(const char* startFile) = 0;
  // The member of the model file at path, opened in the session; none when it cannot be.
  virtual std::optional<common::CadMember> OpenByFileName(const std::string& path) = 0;
  // Lists the children of parent; a failure inside keeps what was found until then.
  virtual void CollectChildren(common::CadMember& parent, std::vector<common::CadMember>& children) = 0;
  // Ends the session; the next Start finds it gone and starts a new one.
  virtual void Stop() = 0;
  // Appends every parameter of the model at path (loaded again from there).
  virtual void ReadAllParameters(const std::string& path, std::vector<common::CadAttribute>& attributes) = 0;
};

// Where the CAD process runs and what it is told, decided once for the server.
struct SessionPlaces {
  // The loadpoint of the model services ("qxcad.ini", "recipe", "logs").
  std::string loadpoint;
  // Working directory of the CAD process (its std.out and std.err start there).
  std::string workingDirectory;
};

class ProECADSystem final : public CADSystem {
 public:
  // kit: the toolkit of the session; it must outlive this object.
  ProECADSystem(toolkit::Toolkit& kit, SessionPlaces places);

  bool Start(const char* startFile) override;
  std::optional<common::CadMember> OpenByFileName(const std::string& path) override;
  void CollectChildren(common::CadMember& parent, std::vector<common::CadMember>& children) override;
  void Stop() override;
  void ReadAllParameters(const std::string& path, std::vector<common::CadAttribute>& attributes) override;

  // A record built from the file name alone, for a model that cannot be opened.
  common::CadMember MemberFromPathOnly(const std::string& path);
  bool RetrieveInstance(common::CadMember& member);
  void ReadAllParameters(const common::CadMember& member, std::vector<common::CadAttribute>& attributes);
  void EraseInstance(common::CadMember& member);
  bool EraseModel(const common::CadMember& member);
  bool DesignateModelParameters(const common::CadMember& member, const std::string& name);
  bool SaveModel(const common::CadMember& member);
  bool CreateModelParameter(const common::CadMember& member, const std::string& name);
  bool SetModelParameterValue(const common::CadMember& member, const std::string& name, const std::string& value);

  // Reads the requested key attributes, erasing the model afterwards; when the session
  // is lost meanwhile, restarts it, opens the model anew and tries again, five times
  // at most. Reports nothing.
  void GetRequiredAttributesWithRetry(common::CadMember& member, const std::string& path,
                                      const std::vector<common::CadAttribute>& requests);
  void AddInstanceKeyAttributes(common::CadMember& member);

  // Counts the CAD processes this object started: a number that changes whenever the
  // session is a new one, so that work of an ended session can be told apart.
  unsigned long SessionNumber() const { return sessionNumber_; }

  ProEModelServices& modelServices() { return *ModelServices; }
  const std::string& lastStartFile() const { return LastStartFile; }

 private:
  // Runs a model operation; a session lost meanwhile is a failed result.
  template <class Operation, class Result>
  Result guarded(Operation&& operation, Result failed);
  // Runs the model services' settings once a session is connected.
  void initializeModelServices();

  toolkit::Toolkit& kit_;
  SessionPlaces places_;
  std::string Name;  // empty, as created
  std::string LastStartFile;
  std::unique_ptr<ProEModelServices> ModelServices;
  bool SessionStarted = false;
  unsigned long sessionNumber_ = 0;
};

}  // namespace karvo
