// The CAD toolkit layer: the kit functions through which a program drives one
// CAD session in a process of its own. The CAD process is reached only through
// this interface.
//
// Common rules of every function below:
// - The result is kOk (0) on success, a negative status otherwise. kCommError
//   (-11) means there is no connection to the CAD process: none was started, it
//   ended, crashed or was killed. Once lost, every call answers kCommError at
//   once until ProSessionStart succeeds again.
// - Calls add no time limit of their own: a CAD process that stops answering
//   blocks the call until the process ends or is killed from outside, and the
//   call then returns kCommError at once.
// - Out-parameters are written only on success.
// - Texts are UTF-16. Model names are compared ignoring ASCII letter case;
//   parameter names are compared exactly.
// - Handles (ProMdl, ...) are valid in the session that issued them; after a
//   model is erased its handle answers kBadInputs.
// - Visits collect every item first, in a bounded number of round trips (pages
//   of kVisitPageSize items), and then call filter and action for each item in
//   order; filter and action may call other kit functions.
// - One caller at a time: calls are serialised, and a caller must not end the
//   session while another thread is inside a call.
#pragma once

#include <memory>
#include <string_view>

#include "platform/toolkit/kit_types.h"

namespace toolkit {

class Toolkit {
 public:
  Toolkit() = default;
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;
  virtual ~Toolkit() = default;

  // --- Session -------------------------------------------------------------

  // Starts the CAD process from `command` (UTF-8: the program and its
  // arguments, split at blanks without a shell; double quotes group a word
  // with blanks) and connects to it. REQUIRES: the environment variable
  // PRO_COMM_MSG_EXE names an existing file (else kNoMessageExecutable,
  // nothing started). kBadInputs for an empty command; kBadContext while a
  // session is connected (not known to be lost). A previous session that was
  // lost is cleaned up first. Waits at most options.readyTimeout for the process to
  // answer; a program that cannot be started, ends, or does not answer in time
  // gives kStartFailed and leaves no process behind.
  virtual Status ProSessionStart(std::string_view command, const ProStartOptions& options) = 0;

  // kOk while the connected CAD process answers; kCommError when there is no
  // session or it is gone. Asks the process, so it blocks while the process
  // hangs, like any call.
  virtual Status ProSessionStatusGet() = 0;

  // Ends the CAD process and reaps it; bounded in time, even for a process
  // that hangs. kOk when the process ended on request, kCommError when there
  // was no session or it was already gone (which is harmless).
  virtual Status ProSessionEnd() = 0;

  // --- Directories and workspace -------------------------------------------

  // Makes `path` (absolute, or relative to the current directory) the session's
  // current directory, from which models are retrieved. kNotFound when it is
  // not an existing directory.
  virtual Status ProDirectoryChange(std::u16string_view path) = 0;

  // The session's current directory, ending in the platform's separator ('\' on Windows).
  virtual Status ProDirectoryCurrentGet(std::u16string& path) = 0;

  // The name of the active workspace; kNotFound when none is active.
  virtual Status ProCurrentWorkspaceGet(std::u16string& name) = 0;

  // --- Models ---------------------------------------------------------------

  // The model `name` of `type` if it is in session; kNotFound otherwise.
  virtual Status ProMdlInit(std::u16string_view name, ProMdlType type, ProMdl& mdl) = 0;

  // The model `name` of `type`: from the session if it is there, else loaded
  // from the current directory (the newest version file name.ext.N, or name.ext
  // when there is none), together with the models it needs (components).
  // kNotFound when there is no file; kInvalidFile when the file cannot be read
  // (the CAD process reports why in its std.err); kBadInputs for an empty name,
  // one longer than kMaxNameLength, or one holding a path separator.
  virtual Status ProMdlRetrieve(std::u16string_view name, ProMdlType type, ProMdl& mdl) = 0;

  // Name, type text, directory, device and version of a model.
  virtual Status ProMdldataGet(ProMdl mdl, ProMdldata& data) = 0;

  // Builds directory + separator (the platform's, when the directory does not end in
  // one) + name + "." + type text + ("." + version when version > 0),
  // name and type text in lower case. Made without the CAD process. kBadInputs
  // for an unknown type text, kTextTooLong beyond kMaxPathLength.
  virtual Status ProPathCreate(std::u16string_view directory, std::u16string_view name,
                               std::u16string_view typeText, int version, std::u16string& path) = 0;

  // The model as an item that owns parameters. Made without the CAD process;
  // kBadInputs for a null model.
  virtual Status ProMdlToModelitem(ProMdl mdl, ProModelitem& item) = 0;

  // Removes the model from the session; models it brought in stay.
  virtual Status ProMdlErase(ProMdl mdl) = 0;

  // Removes the model and every model it brought into the session (its
  // components, drawing models, instances, ...). kBadInputs for a null model.
  virtual Status ProMdlEraseAll(ProMdl mdl) = 0;

  // Writes the model into its own directory as the next version
  // (name.ext.N+1, N the highest version there) and clears its modified state.
  // An instance is saved through its generic.
  virtual Status ProMdlSave(ProMdl mdl) = 0;

  // Writes a copy of the model into data.path (a directory), as the next
  // version there. The model itself keeps its directory and modified state.
  virtual Status ProMdlBackup(ProMdl mdl, const ProMdldata& data) = 0;

  // Whether the model changed in session since it was loaded or saved.
  virtual Status ProMdlModifVerify(ProMdl mdl, bool& modified) = 0;

  // The 4x4 view matrix of the model, rows first; for a null model, of the
  // current model (the one most recently retrieved, looked up with
  // ProMdlInit, or retrieved as an instance). kBadContext when there is none.
  virtual Status ProViewMatrixGet(ProMdl mdl, ProMatrix& matrix) = 0;

  // --- Parameters -------------------------------------------------------------

  // The parameter `name` of `owner`; kNotFound when the owner has none of that
  // name.
  virtual Status ProParameterInit(const ProModelitem& owner, std::u16string_view name,
                                  ProParameter& param) = 0;

  // The value of a parameter.
  virtual Status ProParameterValueGet(const ProParameter& param, ProParamvalue& value) = 0;

  // Visits the parameters of `owner` in the model's order.
  virtual Status ProParameterVisit(const ProModelitem& owner, const VisitFilter<ProParameter>& filter,
                                   const VisitAction<ProParameter>& action) = 0;

  // Creates a parameter with a value and marks the model modified.
  // kAlreadyExists when the name is taken; kBadInputs for an empty name or one
  // longer than kMaxNameLength or an unknown value type; kTextTooLong for a
  // text value longer than kMaxLineLength.
  virtual Status ProParameterCreate(const ProModelitem& owner, std::u16string_view name,
                                    const ProParamvalue& value, ProParameter& param) = 0;

  // Sets a parameter's value and marks the model modified. The value type
  // must be the parameter's own (kBadInputs otherwise); kTextTooLong as above.
  virtual Status ProParameterValueSet(const ProParameter& param, const ProParamvalue& value) = 0;

  // Designates a parameter (marks the model modified when it was not
  // designated yet).
  virtual Status ProParameterDesignationAdd(const ProParameter& param) = 0;

  // Whether a parameter is designated.
  virtual Status ProParameterDesignationVerify(const ProParameter& param, bool& designated) = 0;

  // --- Features and components -----------------------------------------------

  // Visits the features of a part or assembly in order (kBadContext for
  // other models).
  virtual Status ProSolidFeatVisit(ProMdl solid, const VisitFilter<ProFeature>& filter,
                                   const VisitAction<ProFeature>& action) = 0;

  virtual Status ProFeatureTypeGet(const ProFeature& feature, int& type) = 0;

  // kFeatureActive, kFeatureSuppressed, kFeatureFailed or another state.
  virtual Status ProFeatureStatusGet(const ProFeature& feature, int& status) = 0;

  // The model of a component, loaded if needed from the assembly's directory.
  // kNotFound when its file is missing or unreadable; kBadContext for a
  // feature that is not a component.
  virtual Status ProAsmcompMdlGet(const ProAsmcomp& component, ProMdl& mdl) = 0;

  // Name and model type of a component's model, known even when its file is
  // missing. kBadContext for a feature that is not a component.
  virtual Status ProAsmcompMdlNameGet(const ProAsmcomp& component, ProMdlType& type,
                                      std::u16string& name) = 0;

  // Whether a component is placed. kBadContext for a feature that is not a
  // component.
  virtual Status ProAsmcompIsPlaced(const ProAsmcomp& component, bool& placed) = 0;

  // The external parent references of a feature (none for most features).
  // Only kExtRefAll is known as reference type (kBadInputs otherwise).
  virtual Status ProFeatureExternParentsGet(const ProFeature& feature, int referenceType,
                                            std::vector<ProExtParent>& parents) = 0;

  // The model an external reference points to, loaded if needed from the
  // owner's directory. kNotFound when its file is missing or unreadable.
  virtual Status ProExtRefMdlGet(const ProExtRef& ref, ProMdl& mdl) = 0;

  // --- Family tables -----------------------------------------------------------

  // A family-table handle for a model. Made without the CAD process; kBadInputs
  // for a null model.
  virtual Status ProFamtableInit(ProMdl mdl, ProFamtable& table) = 0;

  // kOk when the model has a family table with at least one instance,
  // kNotFound otherwise.
  virtual Status ProSolidFamtableCheck(ProMdl mdl) = 0;

  // Visits the instances of a family table in order.
  virtual Status ProFamtableInstanceVisit(const ProFamtable& table, const VisitFilter<ProFaminstance>& filter,
                                          const VisitAction<ProFaminstance>& action) = 0;

  // An instance of the table named `name`; the generic's own name names the
  // generic. kNotFound when the table has no such instance.
  virtual Status ProFaminstanceInit(std::u16string_view name, const ProFamtable& table,
                                    ProFaminstance& instance) = 0;

  // Brings an instance into session as a model of its own (the generic itself
  // for the generic's name); it carries the generic's parameters and features.
  virtual Status ProFaminstanceRetrieve(const ProFaminstance& instance, ProMdl& mdl) = 0;

  // --- Drawings and manufacturing models ---------------------------------------

  // The models a drawing shows, loaded into session; models whose files are
  // missing are left out. kBadContext for a model that is not a drawing.
  virtual Status prodrw_get_drawing_models(ProMdl drawing, std::vector<ProMdl>& models) = 0;

  // Number of sheets of a drawing (at least 1).
  virtual Status prodrw_number_sheets(ProMdl drawing, int& count) = 0;

  // The current sheet of a drawing, counted from 1.
  virtual Status prodrw_get_current_sheet(ProMdl drawing, int& sheet) = 0;

  // Makes a sheet current; kBadInputs outside 1..number of sheets.
  virtual Status prodrw_set_current_sheet(ProMdl drawing, int sheet) = 0;

  // The model name of the format of the current sheet; kNotFound when the
  // sheet has none.
  virtual Status prodb_get_dwg_fmt_name(ProMdl drawing, std::u16string& name) = 0;

  // The assembly of a manufacturing model, loaded into session. kNotFound when
  // it has none or its file is missing; kBadContext for other models.
  virtual Status ProMfgAssemGet(ProMdl mfg, ProMdl& assembly) = 0;
};

// The kit talking to a CAD process over the kit's own protocol (xtop.exe, or
// whatever the start command runs that speaks it).
class ProcessToolkit : public Toolkit {
 public:
  // Process id of the CAD process of the current session (as that process
  // reports it), 0 when no session was started. Safe to call while another
  // thread is inside a call, for instance to end a hung process from outside.
  virtual int cadProcessId() const = 0;

  // Requests sent to the CAD process by this object so far.
  virtual std::uint64_t requestCount() const = 0;
};

// A kit with no session started yet. Ending it ends its session.
std::unique_ptr<ProcessToolkit> makeProcessToolkit();

}  // namespace toolkit
