// The kit as the model services use it: every call goes to the session's kit, and a call
// that finds the connection to the CAD process lost throws SessionLost instead of
// answering kCommError, so that no operation can mistake a lost session for an
// ordinary failure and carry on with the next call.
#pragma once

#include "karvo/model/session_lost.h"
#include "platform/toolkit/forwarding_toolkit.h"

namespace karvo {

// Each override hands its arguments unchanged to target_ and passes the returned status through
// checked. Callers therefore see the target's statuses and out-parameters unchanged, except
// kCommError, which becomes a thrown SessionLost. The target call finishes before checked runs, so
// anything it wrote into an out-parameter stays in the caller's variable even when SessionLost is
// thrown.
class SessionKit final : public toolkit::ForwardingToolkit {
 public:
  // target must outlive this object.
  explicit SessionKit(toolkit::Toolkit& target) : ForwardingToolkit(target) {}

  // Starting, querying and ending the session stay with the session object; they
  // answer as the kit does (kCommError included) and are not used here.

  toolkit::Status ProDirectoryChange(std::u16string_view path) override {
    // An ordinary failure, such as a directory that does not exist, still comes back as a status.
    // Only a lost connection leaves by exception.
    return checked(target_.ProDirectoryChange(path));
  }
  toolkit::Status ProDirectoryCurrentGet(std::u16string& path) override {
    // path is filled by the target before the status is checked. On a thrown SessionLost, its
    // contents are whatever the target left there.
    return checked(target_.ProDirectoryCurrentGet(path));
  }
  toolkit::Status ProCurrentWorkspaceGet(std::u16string& name) override {
    // Initialize treats any status other than kOk as "no workspace". Through this kit, a lost
    // connection instead throws out of Initialize, so a dead session is not read as a session
    // without a workspace.
    return checked(target_.ProCurrentWorkspaceGet(name));
  }
  toolkit::Status ProMdlInit(std::u16string_view name, toolkit::ProMdlType type, toolkit::ProMdl& mdl) override {
    // A model that is not in session comes back as an ordinary status for the caller to handle. It
    // is not mapped here.
    return checked(target_.ProMdlInit(name, type, mdl));
  }
  toolkit::Status ProMdlRetrieve(std::u16string_view name, toolkit::ProMdlType type,
                                 toolkit::ProMdl& mdl) override {
    return checked(target_.ProMdlRetrieve(name, type, mdl));
  }
  toolkit::Status ProMdldataGet(toolkit::ProMdl mdl, toolkit::ProMdldata& data) override {
    // MemberFromModelData works from data fetched earlier, so once this call has answered, that
    // data stays usable after the session is gone.
    return checked(target_.ProMdldataGet(mdl, data));
  }
  toolkit::Status ProPathCreate(std::u16string_view directory, std::u16string_view name,
                                std::u16string_view typeText, int version, std::u16string& path) override {
    // All five arguments pass through as given. A negative or zero version is the target's to
    // judge, not this wrapper's.
    return checked(target_.ProPathCreate(directory, name, typeText, version, path));
  }
  toolkit::Status ProMdlToModelitem(toolkit::ProMdl mdl, toolkit::ProModelitem& item) override {
    return checked(target_.ProMdlToModelitem(mdl, item));
  }
  toolkit::Status ProMdlErase(toolkit::ProMdl mdl) override { return checked(target_.ProMdlErase(mdl)); }
  toolkit::Status ProMdlEraseAll(toolkit::ProMdl mdl) override { return checked(target_.ProMdlEraseAll(mdl)); }
  // A save that fails for an ordinary reason returns its status so the caller can report it. Only
  // kCommError stops the whole operation.
  toolkit::Status ProMdlSave(toolkit::ProMdl mdl) override { return checked(target_.ProMdlSave(mdl)); }
  toolkit::Status ProMdlBackup(toolkit::ProMdl mdl, const toolkit::ProMdldata& data) override {
    return checked(target_.ProMdlBackup(mdl, data));
  }
  toolkit::Status ProMdlModifVerify(toolkit::ProMdl mdl, bool& modified) override {
    // modified is meaningful only when the status is kOk. On SessionLost the caller never reaches
    // the point of reading it.
    return checked(target_.ProMdlModifVerify(mdl, modified));
  }
  toolkit::Status ProViewMatrixGet(toolkit::ProMdl mdl, toolkit::ProMatrix& matrix) override {
    return checked(target_.ProViewMatrixGet(mdl, matrix));
  }
  toolkit::Status ProParameterInit(const toolkit::ProModelitem& owner, std::u16string_view name,
                                   toolkit::ProParameter& param) override {
    return checked(target_.ProParameterInit(owner, name, param));
  }
  toolkit::Status ProParameterValueGet(const toolkit::ProParameter& param, toolkit::ProParamvalue& value) override {
    return checked(target_.ProParameterValueGet(param, value));
  }
  toolkit::Status ProParameterVisit(const toolkit::ProModelitem& owner,
                                    const toolkit::VisitFilter<toolkit::ProParameter>& filter,
                                    const toolkit::VisitAction<toolkit::ProParameter>& action) override {
    // The status checked here is the one the visit returns when it ends. Kit calls made inside
    // action are turned into SessionLost only if they too go through a SessionKit.
    return checked(target_.ProParameterVisit(owner, filter, action));
  }
  toolkit::Status ProParameterCreate(const toolkit::ProModelitem& owner, std::u16string_view name,
                                     const toolkit::ProParamvalue& value, toolkit::ProParameter& param) override {
    return checked(target_.ProParameterCreate(owner, name, value, param));
  }
  toolkit::Status ProParameterValueSet(const toolkit::ProParameter& param,
                                       const toolkit::ProParamvalue& value) override {
    return checked(target_.ProParameterValueSet(param, value));
  }
  toolkit::Status ProParameterDesignationAdd(const toolkit::ProParameter& param) override {
    return checked(target_.ProParameterDesignationAdd(param));
  }
  toolkit::Status ProParameterDesignationVerify(const toolkit::ProParameter& param, bool& designated) override {
    return checked(target_.ProParameterDesignationVerify(param, designated));
  }
  toolkit::Status ProSolidFeatVisit(toolkit::ProMdl solid, const toolkit::VisitFilter<toolkit::ProFeature>& filter,
                                    const toolkit::VisitAction<toolkit::ProFeature>& action) override {
    // A feature visit that stops early with a non-kCommError status returns that status unchanged,
    // so callers can still tell a stopped visit from a lost session.
    return checked(target_.ProSolidFeatVisit(solid, filter, action));
  }
  toolkit::Status ProFeatureTypeGet(const toolkit::ProFeature& feature, int& type) override {
    return checked(target_.ProFeatureTypeGet(feature, type));
  }
  toolkit::Status ProFeatureStatusGet(const toolkit::ProFeature& feature, int& status) override {
    return checked(target_.ProFeatureStatusGet(feature, status));
  }
  toolkit::Status ProAsmcompMdlGet(const toolkit::ProAsmcomp& component, toolkit::ProMdl& mdl) override {
    return checked(target_.ProAsmcompMdlGet(component, mdl));
  }
  toolkit::Status ProAsmcompMdlNameGet(const toolkit::ProAsmcomp& component, toolkit::ProMdlType& type,
                                       std::u16string& name) override {
    return checked(target_.ProAsmcompMdlNameGet(component, type, name));
  }
  toolkit::Status ProAsmcompIsPlaced(const toolkit::ProAsmcomp& component, bool& placed) override {
    return checked(target_.ProAsmcompIsPlaced(component, placed));
  }
  toolkit::Status ProFeatureExternParentsGet(const toolkit::ProFeature& feature, int referenceType,
                                             std::vector<toolkit::ProExtParent>& parents) override {
    // parents is filled by the target. An empty vector with kOk means no external parents; with
    // SessionLost it means nothing.
    return checked(target_.ProFeatureExternParentsGet(feature, referenceType, parents));
  }
  toolkit::Status ProExtRefMdlGet(const toolkit::ProExtRef& ref, toolkit::ProMdl& mdl) override {
    return checked(target_.ProExtRefMdlGet(ref, mdl));
  }
  toolkit::Status ProFamtableInit(toolkit::ProMdl mdl, toolkit::ProFamtable& table) override {
    return checked(target_.ProFamtableInit(mdl, table));
  }
  toolkit::Status ProSolidFamtableCheck(toolkit::ProMdl mdl) override {
    return checked(target_.ProSolidFamtableCheck(mdl));
  }
  toolkit::Status ProFamtableInstanceVisit(const toolkit::ProFamtable& table,
                                           const toolkit::VisitFilter<toolkit::ProFaminstance>& filter,
                                           const toolkit::VisitAction<toolkit::ProFaminstance>& action) override {
    // The same rule applies as for the other visits: only the visit's own final status is checked
    // here.
    return checked(target_.ProFamtableInstanceVisit(table, filter, action));
  }
  toolkit::Status ProFaminstanceInit(std::u16string_view name, const toolkit::ProFamtable& table,
                                     toolkit::ProFaminstance& instance) override {
    return checked(target_.ProFaminstanceInit(name, table, instance));
  }
  toolkit::Status ProFaminstanceRetrieve(const toolkit::ProFaminstance& instance, toolkit::ProMdl& mdl) override {
    return checked(target_.ProFaminstanceRetrieve(instance, mdl));
  }
  toolkit::Status prodrw_get_drawing_models(toolkit::ProMdl drawing, std::vector<toolkit::ProMdl>& models) override {
    // models may hold partial results when SessionLost is thrown, since the vector is the caller's
    // and the target writes it first.
    return checked(target_.prodrw_get_drawing_models(drawing, models));
  }
  toolkit::Status prodrw_number_sheets(toolkit::ProMdl drawing, int& count) override {
    return checked(target_.prodrw_number_sheets(drawing, count));
  }
  toolkit::Status prodrw_get_current_sheet(toolkit::ProMdl drawing, int& sheet) override {
    return checked(target_.prodrw_get_current_sheet(drawing, sheet));
  }
  // The sheet number passes through unchecked. An out-of-range sheet is reported by the target as
  // an ordinary status.
  toolkit::Status prodrw_set_current_sheet(toolkit::ProMdl drawing, int sheet) override {
    return checked(target_.prodrw_set_current_sheet(drawing, sheet));
  }
  toolkit::Status prodb_get_dwg_fmt_name(toolkit::ProMdl drawing, std::u16string& name) override {
    return checked(target_.prodb_get_dwg_fmt_name(drawing, name));
  }
  toolkit::Status ProMfgAssemGet(toolkit::ProMdl mfg, toolkit::ProMdl& assembly) override {
    // assembly is valid only on kOk. Like every other call here, kCommError never reaches the
    // caller as a return value.
    return checked(target_.ProMfgAssemGet(mfg, assembly));
  }

 private:
  // Every override funnels through this one static function, so the kCommError-to-exception rule
  // lives in a single place. For example, kOk returns kOk, and kCommError throws before the
  // return, so no override ever returns kCommError.
  static toolkit::Status checked(toolkit::Status status) {
    if (status == toolkit::kCommError) throw SessionLost();
    // Every other status, failures included, goes back unchanged for the caller to branch on.
    return status;
  }
};

}  // namespace karvo
