// The attributes of a model: the four document keys, the view, and every parameter.
#include <array>

#include "common/cad_vocabulary.h"
#include "common/text.h"
#include "karvo/model/ascii_text.h"
#include "karvo/model/model_paths.h"
#include "karvo/model/model_services.h"

namespace karvo {
namespace {

constexpr std::string_view kPartNr = "SP:PART_NR";
constexpr std::string_view kDocNr = "SP:DOC_NR";
constexpr std::string_view kPartName = "SP:PART_NAME";
constexpr std::string_view kDocName = "SP:DOC_NAME";

// Value type codes of attributes.
constexpr std::int32_t kValueText = 0;
constexpr std::int32_t kValueYesNo = 1;
constexpr std::int32_t kValueInteger = 2;
constexpr std::int32_t kValueReal = 3;

struct FormattedValue {
  std::string value;
  std::int32_t type;
};

// A parameter value as a key attribute shows it; yes/no reads "Yes" or "No". A value of
// no known type has no text and the type the request asked for.
FormattedValue keyAttributeValue(const toolkit::ProParamvalue& value, std::int32_t requestedType) {
  switch (value.type) {
    case toolkit::kParamReal: return {std::to_string(value.real), kValueReal};  // "%f"
    case toolkit::kParamText: return {common::toNarrow(value.text), kValueText};
    case toolkit::kParamInteger: return {std::to_string(value.integer), kValueInteger};
    case toolkit::kParamYesNo: return {value.yesNo ? "Yes" : "No", kValueYesNo};
    default: return {"", requestedType};
  }
}

// A parameter value as the full parameter list shows it; yes/no reads "1" or "0".
FormattedValue listedValue(const toolkit::ProParamvalue& value) {
  switch (value.type) {
    case toolkit::kParamReal: return {std::to_string(value.real), kValueReal};  // "%f"
    case toolkit::kParamText: return {common::toNarrow(value.text), kValueText};
    case toolkit::kParamInteger: return {std::to_string(value.integer), kValueInteger};
    case toolkit::kParamYesNo: return {value.yesNo ? "1" : "0", kValueYesNo};
    default: return {"", kValueText};
  }
}

struct ReadableKind {
  std::string_view kind;
  toolkit::ProMdlType type;
};

// The kinds of file whose parameters can be read again by path.
constexpr std::array<ReadableKind, 4> kReadableKinds = {{
    {"drw", toolkit::kMdlDrawing},
    {"asm", toolkit::kMdlAssembly},
    {"prt", toolkit::kMdlPart},
    {"frm", toolkit::kMdlFormat},
}};

}  // namespace

void ProEModelServices::GetModelAttributes(common::CadMember& member, const std::vector<common::CadAttribute>& requests,
                                           bool eraseAfter) {
  if (member.Type == common::kTypeClientDefined) return;

  // The model status: the model is in session and owns parameters.
  const std::u16string_view modelName = member.ModelName.text();
  toolkit::ProMdl model;
  toolkit::ProModelitem item;
  const bool modelFound = kit_.ProMdlInit(modelName, common::modelTypeToProType(member.Type), model) == toolkit::kOk &&
                          kit_.ProMdlToModelitem(model, item) == toolkit::kOk;

  for (const common::CadAttribute& request : requests) {
    common::CadAttribute result;
    result.Name = request.Name;

    std::optional<toolkit::ProParameter> parameter;
    if (modelFound) {
      const std::vector<std::string> ownName{request.Name};
      for (const std::string& name : request.AltNames.empty() ? ownName : request.AltNames) {
        toolkit::ProParameter found;
        if (kit_.ProParameterInit(item, common::toUtf16(name), found) == toolkit::kOk) {
          parameter = std::move(found);
          break;
        }
      }
    }

    if (parameter) {
      toolkit::ProParamvalue value;  // a value that cannot be read has no known type
      kit_.ProParameterValueGet(*parameter, value);
      FormattedValue formatted = keyAttributeValue(value, request.RequestedType);
      result.Value = std::move(formatted.value);
      result.ValueType = formatted.type;
    } else {
      // Derived from the member.
      const bool numberKey = result.Name == kDocNr || result.Name == kPartNr;
      if (numberKey && member.FamilyType == common::kFamilyTypeInstance) {
        result.Value = member.DocNr;
      } else if (numberKey) {
        result.Value = common::toNarrow(modelName);
        if (appendExtensions_) result.Value += common::suffixForType(member.Type);
      } else if (result.Name == kPartName) {
        result.Value = common::toNarrow(modelName);
      } else if (result.Name == kDocName) {
        result.Value = member.Name;
      }
      result.ValueType = request.RequestedType;
    }

    if (equalsIgnoringCase(result.Name, kDocNr)) {
      member.DocNr = result.Value;
    } else if (equalsIgnoringCase(result.Name, kPartNr)) {
      member.PartNr = result.Value;
    }
    result.RequestedType = request.RequestedType;
    member.Attributes.push_back(std::move(result));
  }

  ComputeViewVector(member);
  // The designated-parameter pass is not run: it appends nothing (see README.md).
  if (eraseAfter && modelFound) kit_.ProMdlErase(model);
}

void ProEModelServices::AddInstanceKeyAttributes(common::CadMember& member) {
  for (std::string_view key : {kPartNr, kPartName, kDocNr, kDocName}) {
    common::CadAttribute attribute;
    attribute.Name = key;
    attribute.Value = member.DocNr;
    member.Attributes.push_back(std::move(attribute));
  }
}

void ProEModelServices::ReadAllParameters(const std::string& path, std::vector<common::CadAttribute>& attributes) {
  const std::optional<PathParts> parts = splitPath(path);
  if (!parts) return;
  if (kit_.ProDirectoryChange(common::toUtf16(parts->directory)) != toolkit::kOk) return;
  const std::optional<ModelFileName> name = splitModelFileName(parts->fileName);
  if (!name) return;
  for (const ReadableKind& row : kReadableKinds) {
    if (row.kind != name->kind) continue;
    toolkit::ProMdl model;
    if (kit_.ProMdlRetrieve(common::toUtf16(name->modelName), row.type, model) == toolkit::kOk)
      ReadAllParameters(model, attributes);
    return;
  }
}

void ProEModelServices::ReadAllParameters(toolkit::ProMdl model, std::vector<common::CadAttribute>& attributes) {
  toolkit::ProModelitem item;
  if (kit_.ProMdlToModelitem(model, item) != toolkit::kOk) return;
  kit_.ProParameterVisit(item, nullptr, [&](const toolkit::ProParameter& parameter) {
    toolkit::ProParamvalue value;  // a value that cannot be read has no known type
    kit_.ProParameterValueGet(parameter, value);
    FormattedValue formatted = listedValue(value);
    common::CadAttribute attribute;
    attribute.Name = common::toNarrow(parameter.name);
    attribute.Value = std::move(formatted.value);
    attribute.ValueType = formatted.type;
    attributes.push_back(std::move(attribute));
    return toolkit::kOk;
  });
}

}  // namespace karvo
