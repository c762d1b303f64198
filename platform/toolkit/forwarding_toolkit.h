// A Toolkit that hands every call to another one. Tests derive from it and
// override the few calls they want to fail, count or change, for instance a
// directory change that reports a lost connection once.
#pragma once

#include "platform/toolkit/toolkit.h"

namespace toolkit {

// Each override calls the same method on target_ with the same arguments and returns its Status
// unchanged, so a derived test class changes behaviour only where it overrides.
class ForwardingToolkit : public Toolkit {
 public:
  // `target` must outlive this object.
  explicit ForwardingToolkit(Toolkit& target) : target_(target) {}

  // command and options go to the target by reference and view, so the target sees the caller's
  // objects.
  Status ProSessionStart(std::string_view command, const ProStartOptions& options) override {
    return target_.ProSessionStart(command, options);
  }
  // With no arguments to change, an override of these two can only alter the returned Status or
  // add side effects such as counting calls.
  Status ProSessionStatusGet() override { return target_.ProSessionStatusGet(); }
  Status ProSessionEnd() override { return target_.ProSessionEnd(); }
  // path is a view, so the caller's string must stay valid for as long as target_'s call runs.
  Status ProDirectoryChange(std::u16string_view path) override { return target_.ProDirectoryChange(path); }
  // Out-parameters such as path are written only by target_. This layer neither clears nor sets
  // them, so on failure they hold whatever the target left.
  Status ProDirectoryCurrentGet(std::u16string& path) override {
    return target_.ProDirectoryCurrentGet(path);
  }
  Status ProCurrentWorkspaceGet(std::u16string& name) override {
    return target_.ProCurrentWorkspaceGet(name);
  }
  // mdl is filled by target_. An override that fails before forwarding leaves the caller's mdl as
  // it was.
  Status ProMdlInit(std::u16string_view name, ProMdlType type, ProMdl& mdl) override {
    return target_.ProMdlInit(name, type, mdl);
  }
  Status ProMdlRetrieve(std::u16string_view name, ProMdlType type, ProMdl& mdl) override {
    return target_.ProMdlRetrieve(name, type, mdl);
  }
  Status ProMdldataGet(ProMdl mdl, ProMdldata& data) override { return target_.ProMdldataGet(mdl, data); }
  // All five inputs go to target_ in the same order, and the built path comes back through the
  // path reference.
  Status ProPathCreate(std::u16string_view directory, std::u16string_view name, std::u16string_view typeText,
                       int version, std::u16string& path) override {
    return target_.ProPathCreate(directory, name, typeText, version, path);
  }
  Status ProMdlToModelitem(ProMdl mdl, ProModelitem& item) override {
    return target_.ProMdlToModelitem(mdl, item);
  }
  // These three take only the model and report through their Status alone.
  Status ProMdlErase(ProMdl mdl) override { return target_.ProMdlErase(mdl); }
  Status ProMdlEraseAll(ProMdl mdl) override { return target_.ProMdlEraseAll(mdl); }
  Status ProMdlSave(ProMdl mdl) override { return target_.ProMdlSave(mdl); }
  Status ProMdlBackup(ProMdl mdl, const ProMdldata& data) override { return target_.ProMdlBackup(mdl, data); }
  // modified is set only by target_, so a test override can report a model as changed or unchanged
  // without calling the target.
  Status ProMdlModifVerify(ProMdl mdl, bool& modified) override {
    return target_.ProMdlModifVerify(mdl, modified);
  }
  Status ProViewMatrixGet(ProMdl mdl, ProMatrix& matrix) override {
    return target_.ProViewMatrixGet(mdl, matrix);
  }
  // owner is passed by reference, and the parameter that target_ initialises lands in the caller's
  // param.
  Status ProParameterInit(const ProModelitem& owner, std::u16string_view name, ProParameter& param) override {
    return target_.ProParameterInit(owner, name, param);
  }
  Status ProParameterValueGet(const ProParameter& param, ProParamvalue& value) override {
    return target_.ProParameterValueGet(param, value);
  }
  // filter and action are forwarded as the same objects, so the target invokes the caller's
  // callbacks directly. A derived class can wrap them to count or cut short the visits.
  Status ProParameterVisit(const ProModelitem& owner, const VisitFilter<ProParameter>& filter,
                           const VisitAction<ProParameter>& action) override {
    return target_.ProParameterVisit(owner, filter, action);
  }
  Status ProParameterCreate(const ProModelitem& owner, std::u16string_view name, const ProParamvalue& value,
                            ProParameter& param) override {
    return target_.ProParameterCreate(owner, name, value, param);
  }
  Status ProParameterValueSet(const ProParameter& param, const ProParamvalue& value) override {
    return target_.ProParameterValueSet(param, value);
  }
  Status ProParameterDesignationAdd(const ProParameter& param) override {
    return target_.ProParameterDesignationAdd(param);
  }
  Status ProParameterDesignationVerify(const ProParameter& param, bool& designated) override {
    return target_.ProParameterDesignationVerify(param, designated);
  }
  // Feature visiting forwards the same way as parameter visiting, with solid in place of the owner
  // item.
  Status ProSolidFeatVisit(ProMdl solid, const VisitFilter<ProFeature>& filter,
                           const VisitAction<ProFeature>& action) override {
    return target_.ProSolidFeatVisit(solid, filter, action);
  }
  Status ProFeatureTypeGet(const ProFeature& feature, int& type) override {
    return target_.ProFeatureTypeGet(feature, type);
  }
  Status ProFeatureStatusGet(const ProFeature& feature, int& status) override {
    return target_.ProFeatureStatusGet(feature, status);
  }
  Status ProAsmcompMdlGet(const ProAsmcomp& component, ProMdl& mdl) override {
    return target_.ProAsmcompMdlGet(component, mdl);
  }
  Status ProAsmcompMdlNameGet(const ProAsmcomp& component, ProMdlType& type, std::u16string& name) override {
    return target_.ProAsmcompMdlNameGet(component, type, name);
  }
  Status ProAsmcompIsPlaced(const ProAsmcomp& component, bool& placed) override {
    return target_.ProAsmcompIsPlaced(component, placed);
  }
  // parents is handed to target_ as the same vector, so whether it is cleared or appended to is up
  // to the target.
  Status ProFeatureExternParentsGet(const ProFeature& feature, int referenceType,
                                    std::vector<ProExtParent>& parents) override {
    return target_.ProFeatureExternParentsGet(feature, referenceType, parents);
  }
  Status ProExtRefMdlGet(const ProExtRef& ref, ProMdl& mdl) override {
    return target_.ProExtRefMdlGet(ref, mdl);
  }
  Status ProFamtableInit(ProMdl mdl, ProFamtable& table) override {
    return target_.ProFamtableInit(mdl, table);
  }
  Status ProSolidFamtableCheck(ProMdl mdl) override { return target_.ProSolidFamtableCheck(mdl); }
  // Family table instances are visited through the caller's filter and action, like the other
  // visit calls.
  Status ProFamtableInstanceVisit(const ProFamtable& table, const VisitFilter<ProFaminstance>& filter,
                                  const VisitAction<ProFaminstance>& action) override {
    return target_.ProFamtableInstanceVisit(table, filter, action);
  }
  Status ProFaminstanceInit(std::u16string_view name, const ProFamtable& table,
                            ProFaminstance& instance) override {
    return target_.ProFaminstanceInit(name, table, instance);
  }
  Status ProFaminstanceRetrieve(const ProFaminstance& instance, ProMdl& mdl) override {
    return target_.ProFaminstanceRetrieve(instance, mdl);
  }
  // The lower-case calls forward exactly like the rest. models, count, sheet and name are written
  // only by target_.
  Status prodrw_get_drawing_models(ProMdl drawing, std::vector<ProMdl>& models) override {
    return target_.prodrw_get_drawing_models(drawing, models);
  }
  Status prodrw_number_sheets(ProMdl drawing, int& count) override {
    return target_.prodrw_number_sheets(drawing, count);
  }
  Status prodrw_get_current_sheet(ProMdl drawing, int& sheet) override {
    return target_.prodrw_get_current_sheet(drawing, sheet);
  }
  Status prodrw_set_current_sheet(ProMdl drawing, int sheet) override {
    return target_.prodrw_set_current_sheet(drawing, sheet);
  }
  Status prodb_get_dwg_fmt_name(ProMdl drawing, std::u16string& name) override {
    return target_.prodb_get_dwg_fmt_name(drawing, name);
  }
  Status ProMfgAssemGet(ProMdl mfg, ProMdl& assembly) override {
    return target_.ProMfgAssemGet(mfg, assembly);
  }

 protected:
  // A reference, so the object always forwards to the one target it was built with. It is
  // protected so derived test classes can call target_ directly from the calls they override.
  Toolkit& target_;
};

}  // namespace toolkit
