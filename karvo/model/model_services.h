// The model services: all model work of the adapter inside the CAD session, done through
// the CAD toolkit. One object per process, owned by the session object, which hands it
// the toolkit. Paths are this platform's paths (common::kPathSeparator); names and texts
// are narrow (UTF-8) inside and wide towards the toolkit.
//
// Every operation runs on the apartment thread. None reports failure to the client: the
// results are none, false, or what was appended. An operation whose toolkit call answers
// toolkit::kCommError (the CAD process is gone) throws SessionLost, so that the session
// object can restart the CAD process where it retries; every other failure is a result.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cad_member.h"
#include "karvo/model/session_kit.h"
#include "karvo/model/session_lost.h"
#include "platform/system/file_status.h"
#include "platform/toolkit/toolkit.h"

namespace karvo {

// What a new instance log gets before the umask, as the C library's fopen gives it.
inline constexpr ktsys::Permissions kInstanceLogPermissions = 0666;

// Where the model services keep their files, decided once for the process (see
// karvo/model/README.md): the loadpoint holds "qxcad.ini", "recipe" and "logs".
struct ModelServicesPlaces {
  std::string loadpoint;  // as given, perhaps ending in the separator
};

// The operations the session object and the adapter reach through the session.
class CADModelServices {
 public:
  CADModelServices() = default;
  CADModelServices(const CADModelServices&) = delete;
  CADModelServices& operator=(const CADModelServices&) = delete;
  virtual ~CADModelServices() = default;

  // Lists the children of parent into children and appends a link per child
  // occurrence to parent.Links.
  virtual void GetModelChildren(common::CadMember& parent, std::vector<common::CadMember>& children) = 0;
  // Removes the member's model (not an instance) from the session.
  virtual bool EraseModel(const common::CadMember& member) = 0;

  // The resource-file name (default "qxproeresource.ini"); nothing reads the file.
  const std::string& resourceFile() const { return resourceFile_; }
  void setResourceFile(std::string name) { resourceFile_ = std::move(name); }

 private:
  std::string resourceFile_ = "qxproeresource.ini";
};

class ProEModelServices final : public CADModelServices {
 public:
  // kit: every model operation goes through it; it must outlive this object.
  explicit ProEModelServices(toolkit::Toolkit& kit);
  ~ProEModelServices() override;

  // --- Settings and files ---------------------------------------------------------

  // Reads "qxcad.ini" below the loadpoint, asks the session whether a workspace is
  // active, puts PVIEW_DEFAULT_RECIPE into the environment and opens the
  // unverified-instance log when asked to. REQUIRES: a session is connected (the
  // workspace query needs it); run once before the first model operation. Throws
  // SessionLost, with nothing set, when the session is gone.
  void Initialize(const std::string& loadpoint);
  bool initialized() const { return initialized_; }
  // Puts PVIEW_DEFAULT_RECIPE for this loadpoint into the environment, where the CAD
  // processes started afterwards find it. Initialize does it too.
  void PublishRecipe(const std::string& loadpoint);
  void AddSearchPath(const std::string& path);

  bool appendExtensions() const { return appendExtensions_; }
  bool verifyInstances() const { return verifyInstances_; }
  bool designatedParameters() const { return designatedParameters_; }
  bool workspace() const { return workspace_; }
  // The instance log ("proelog.txt" in the logs directory below the loadpoint); empty
  // before Initialize, and then nothing is logged.
  std::string instanceLogPath() const;

  // --- Retrieval --------------------------------------------------------------------

  // Opens the model whose file is fileName (no directory) in the session's current
  // directory, which is directory: its model name is the part before the first dot and
  // its kind the three characters after it. None when the name has no dot, an extension
  // that cannot be opened, the model can be neither found nor retrieved, or the session
  // holds a model of that name from another directory (it would be changed and saved in
  // place of the file named; the server's log says so).
  std::optional<common::CadMember> OpenInCurrentDirectory(const std::string& directory, const std::string& fileName);
  // The member of a model as the session describes it; refreshes the unnumbered copy
  // of its newest version file. None when the model's file path cannot be formed (it
  // would pass the kit's path limit): a member without its file would name none.
  std::optional<common::CadMember> MemberFromModelData(const toolkit::ProMdldata& data);
  // Brings a family-table instance into session through its generic; stores its
  // handle into member.Handle. False when it cannot be retrieved (Handle unchanged).
  bool RetrieveInstance(common::CadMember& member);

  // --- Attributes -------------------------------------------------------------------

  // Appends a result per request, then "*VIEW_VECTOR", to member.Attributes; sets
  // DocNr and PartNr from the results; erases the model afterwards when asked.
  void GetModelAttributes(common::CadMember& member, const std::vector<common::CadAttribute>& requests,
                          bool eraseAfter);
  // The four key attributes of an instance, each its DocNr. No toolkit call.
  void AddInstanceKeyAttributes(common::CadMember& member);
  // Loads the model again from path (directory made current, kind from the
  // extension) and appends every parameter to attributes. Nothing when it cannot.
  void ReadAllParameters(const std::string& path, std::vector<common::CadAttribute>& attributes);
  // Appends every parameter of the model with this handle to attributes.
  void ReadAllParameters(toolkit::ProMdl model, std::vector<common::CadAttribute>& attributes);

  // --- Children ---------------------------------------------------------------------

  void GetModelChildren(common::CadMember& parent, std::vector<common::CadMember>& children) override;

  // --- Writing, designation, save and erase -------------------------------------------

  bool DesignateModelParameters(const common::CadMember& member, const std::string& name);
  bool CreateModelParameter(const common::CadMember& member, const std::string& name);
  bool SetModelParameterValue(const common::CadMember& member, const std::string& name, const std::string& value);
  bool SaveModel(const common::CadMember& member);
  bool EraseModel(const common::CadMember& member) override;
  // Erases the instance retrieved for member and clears member.Handle.
  void EraseInstance(common::CadMember& member);

 private:
  // --- retrieval.cc ---
  // The model in session (ProMdlInit), else loaded from the current directory
  // (ProMdlRetrieve); none when neither finds it.
  std::optional<toolkit::ProMdl> modelInSessionOrRetrieved(std::u16string_view name, toolkit::ProMdlType type);
  // The model file's full path from its model data (ProPathCreate), its file name in
  // lower case; empty when the kit cannot build it.
  std::string fullModelPath(const toolkit::ProMdldata& data);
  // True when the model's file lies in directory (the same directory, however named).
  bool modelIsFrom(toolkit::ProMdl model, const std::string& directory);

  // --- view_vector.cc ---
  // Appends "*VIEW_VECTOR": the orientation of the current view of a part or
  // assembly, empty for other models.
  void ComputeViewVector(common::CadMember& member);

  // --- children.cc ---
  void featurePass(common::CadMember& parent, std::vector<common::CadMember>& children);
  void familyTablePass(common::CadMember& parent, std::vector<common::CadMember>& children);
  void drawingPass(common::CadMember& parent, std::vector<common::CadMember>& children);
  void manufacturingPass(common::CadMember& parent, std::vector<common::CadMember>& children);
  // The member of a model found as a child; with a workspace the model is first written
  // into the current directory. None when its model data cannot be read.
  std::optional<common::CadMember> childFromModel(toolkit::ProMdl model);
  void SaveIfNeeded(toolkit::ProMdl model);
  void BackupToCurrentDirectory(toolkit::ProMdl model, toolkit::ProMdldata& data);
  void logProcessingInstance(const common::CadMember& parent) const;

  // --- parameters.cc ---
  // The member's model loaded for a change; none without a model name or a model, and
  // none when the model of that name in session is not the member's own file's (another
  // directory's model of the same name).
  std::optional<toolkit::ProMdl> modelToChange(const common::CadMember& member);
  std::optional<toolkit::ProModelitem> modelItem(toolkit::ProMdl model);

  SessionKit kit_;
  bool initialized_ = false;
  std::string loadpoint_;      // as passed
  std::string loadpointCopy_;  // without one trailing separator
  bool appendExtensions_ = true;
  bool verifyInstances_ = false;
  bool designatedParameters_ = true;
  bool workspace_ = false;
  std::vector<std::string> searchPaths_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> unverifiedInstanceLog_{nullptr, &std::fclose};
};

}  // namespace karvo
