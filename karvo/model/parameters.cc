// Changing a model: designating, creating and setting parameters, saving and erasing.
// Each change loads the model by name from the current directory or the session.
#include "common/cad_vocabulary.h"
#include "common/text.h"
#include "karvo/model/model_paths.h"
#include "karvo/model/model_services.h"

namespace karvo {
namespace {

constexpr std::string_view kEveryParameter = "*";

// A text value as the kit takes it.
toolkit::ProParamvalue textValue(std::u16string text) {
  toolkit::ProParamvalue value;
  value.type = toolkit::kParamText;
  value.text = std::move(text);
  return value;
}

}  // namespace

std::optional<toolkit::ProMdl> ProEModelServices::modelToChange(const common::CadMember& member) {
  if (!member.ModelName.present()) return std::nullopt;
  toolkit::ProMdl model;
  if (kit_.ProMdlRetrieve(member.ModelName.text(), common::modelTypeToProType(member.Type), model) != toolkit::kOk ||
      !model)
    return std::nullopt;
  // The session finds the model by name: it must be the member's own, not one of the same
  // name from another directory that came into session since.
  const std::optional<PathParts> file = splitPath(member.FileName);
  if (file && !modelIsFrom(model, file->directory)) return std::nullopt;
  return model;
}

std::optional<toolkit::ProModelitem> ProEModelServices::modelItem(toolkit::ProMdl model) {
  toolkit::ProModelitem item;
  if (kit_.ProMdlToModelitem(model, item) != toolkit::kOk) return std::nullopt;
  return item;
}

bool ProEModelServices::DesignateModelParameters(const common::CadMember& member, const std::string& name) {
  const std::optional<toolkit::ProMdl> model = modelToChange(member);
  if (!model) return false;
  const std::optional<toolkit::ProModelitem> item = modelItem(*model);
  if (!item) return false;
  // Names compare exactly; a name that matches no parameter designates nothing and is
  // no failure. A parameter the CAD system refuses to designate is: the others are still
  // designated, but the designation asked for did not happen.
  const bool every = name == kEveryParameter;
  bool refused = false;
  const toolkit::Status visited = kit_.ProParameterVisit(*item, nullptr, [&](const toolkit::ProParameter& parameter) {
    if ((every || common::toNarrow(parameter.name) == name) &&
        kit_.ProParameterDesignationAdd(parameter) != toolkit::kOk)
      refused = true;
    return toolkit::kOk;
  });
  return visited == toolkit::kOk && !refused;
}

bool ProEModelServices::CreateModelParameter(const common::CadMember& member, const std::string& name) {
  if (!member.ModelName.present()) return false;
  const std::u16string wideName = common::toUtf16(name);
  if (wideName.size() > toolkit::kMaxNameLength) return false;  // a longer name would be another name
  const std::optional<toolkit::ProMdl> model = modelToChange(member);
  if (!model) return false;
  const std::optional<toolkit::ProModelitem> item = modelItem(*model);
  if (!item) return false;
  toolkit::ProParameter created;
  return kit_.ProParameterCreate(*item, wideName, textValue(u""), created) == toolkit::kOk;
}

bool ProEModelServices::SetModelParameterValue(const common::CadMember& member, const std::string& name,
                                               const std::string& value) {
  if (!member.ModelName.present()) return false;
  const std::u16string wideName = common::toUtf16(name);
  std::u16string wideValue = common::toUtf16(value);
  // Rejected rather than cut: a cut name or value would be another one.
  if (wideName.size() > toolkit::kMaxNameLength || wideValue.size() > toolkit::kMaxLineLength) return false;
  const std::optional<toolkit::ProMdl> model = modelToChange(member);
  if (!model) return false;
  const std::optional<toolkit::ProModelitem> item = modelItem(*model);
  if (!item) return false;
  toolkit::ProParameter parameter;
  if (kit_.ProParameterInit(*item, wideName, parameter) != toolkit::kOk) return false;
  // Always a text value, whatever the parameter's type; the CAD system decides.
  return kit_.ProParameterValueSet(parameter, textValue(std::move(wideValue))) == toolkit::kOk;
}

bool ProEModelServices::SaveModel(const common::CadMember& member) {
  const std::optional<toolkit::ProMdl> model = modelToChange(member);
  return model && kit_.ProMdlSave(*model) == toolkit::kOk;
}

bool ProEModelServices::EraseModel(const common::CadMember& member) {
  toolkit::ProMdl model;
  if (kit_.ProMdlInit(member.ModelName.text(), common::modelTypeToProType(member.Type), model) != toolkit::kOk)
    return false;
  return kit_.ProMdlErase(model) == toolkit::kOk;
}

void ProEModelServices::EraseInstance(common::CadMember& member) {
  const toolkit::ProMdl instance{static_cast<std::uint32_t>(member.Handle)};
  member.Handle = 0;  // cleared even when the session is found lost: the handle died with it
  kit_.ProMdlEraseAll(instance);
}

}  // namespace karvo
