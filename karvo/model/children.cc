// The children of a model: components and external references of parts and assemblies,
// family-table instances, the models and formats of a drawing, and the assembly of a
// manufacturing model. Each child occurrence leaves a link on the parent; each model
// appears once among the children.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/cad_vocabulary.h"
#include "common/text.h"
#include "karvo/model/model_services.h"
#include "platform/system/file.h"

namespace karvo {
namespace {

constexpr const char* kProcessingInstance = "Processing instance: ";

// Records an occurrence of child below parent: a link keyed by key, and the child's
// record unless the children hold one of the same file and name already. A drawing
// links a model it shows twice only once; other parents link every occurrence.
void AddChildLink(common::CadMember& parent, std::vector<common::CadMember>& children, common::CadMember child,
                  const std::string& key, bool suppressed, bool placed) {
  const bool duplicate = std::any_of(children.begin(), children.end(), [&](const common::CadMember& known) {
    return known.FileName == child.FileName && known.Name == child.Name;
  });
  if (!duplicate || parent.Type != common::kTypeDrawing) {
    common::CadLink link;
    link.ChildFileName = child.FileName;
    link.ChildKey = key;
    link.IsSuppressed = suppressed ? 1 : 0;
    link.IsPlaced = placed ? 1 : 0;
    link.Quantity = 1;
    parent.Links.push_back(std::move(link));
  }
  if (!duplicate) children.push_back(std::move(child));
}

// A component whose model cannot be reached, known only by its name and kit type:
// NAME.PRT and NAME-PRT for a part.
common::CadMember MemberForUnresolvedComponent(std::u16string_view name, toolkit::ProMdlType type) {
  const std::string narrowName = common::toNarrow(name);
  const std::string_view typeText = common::threeLetterTextForType(common::proTypeToModelType(type));
  common::CadMember member;
  member.DocNr = narrowName + "-" + std::string(typeText);
  member.FileName = narrowName + "." + std::string(typeText);
  return member;
}

void addAsChild(common::CadMember& parent, std::vector<common::CadMember>& children, common::CadMember child,
                bool suppressed, bool placed) {
  child.IsRoot = 0;
  child.CadSystem = common::kCadSystemProe;
  const std::string key = child.DocNr;
  AddChildLink(parent, children, std::move(child), key, suppressed, placed);
}

}  // namespace

void ProEModelServices::GetModelChildren(common::CadMember& parent, std::vector<common::CadMember>& children) {
  switch (parent.Type) {
    case common::kTypePart:
    case common::kTypeAssembly:
      featurePass(parent, children);
      familyTablePass(parent, children);
      break;
    case common::kTypeDrawing:
      drawingPass(parent, children);
      break;
    case common::kTypeManufacturing:
      manufacturingPass(parent, children);
      break;
    default:
      children.clear();
      break;
  }
}

void ProEModelServices::featurePass(common::CadMember& parent, std::vector<common::CadMember>& children) {
  toolkit::ProMdl solid;
  if (kit_.ProMdlRetrieve(parent.ModelName.text(), common::modelTypeToProType(parent.Type), solid) != toolkit::kOk)
    return;
  // Every feature is looked at; one that fails is skipped and the visit goes on.
  kit_.ProSolidFeatVisit(solid, nullptr, [&](const toolkit::ProFeature& feature) {
    int type = 0;
    if (kit_.ProFeatureTypeGet(feature, type) != toolkit::kOk) return toolkit::kOk;

    std::optional<toolkit::ProMdl> model;
    toolkit::ProMdl found;
    if (type == toolkit::kFeatureComponent) {
      if (kit_.ProAsmcompMdlGet(feature, found) == toolkit::kOk) model = found;
    } else if (type == toolkit::kFeatureExternalRef) {
      // Points to its model through the first reference of its first parent reference.
      std::vector<toolkit::ProExtParent> parents;
      if (kit_.ProFeatureExternParentsGet(feature, toolkit::kExtRefAll, parents) == toolkit::kOk &&
          !parents.empty() && !parents.front().refs.empty() &&
          kit_.ProExtRefMdlGet(parents.front().refs.front(), found) == toolkit::kOk)
        model = found;
    }

    std::optional<common::CadMember> child;
    if (!model) {
      toolkit::ProMdlType nameType = 0;
      std::u16string name;
      if (kit_.ProAsmcompMdlNameGet(feature, nameType, name) != toolkit::kOk) return toolkit::kOk;
      child = MemberForUnresolvedComponent(name, nameType);
    }

    int status = 0;
    if (kit_.ProFeatureStatusGet(feature, status) != toolkit::kOk) return toolkit::kOk;
    const bool suppressed = status == toolkit::kFeatureSuppressed;
    if (status == toolkit::kFeatureFailed) parent.NotRegenerable = 1;
    bool placed = false;
    if (type == toolkit::kFeatureComponent && kit_.ProAsmcompIsPlaced(feature, placed) != toolkit::kOk)
      placed = false;

    if (model) {
      toolkit::ProMdldata data;
      if (kit_.ProMdldataGet(*model, data) != toolkit::kOk) return toolkit::kOk;
      child = MemberFromModelData(data);
      if (!child) return toolkit::kOk;  // a file the paths cannot name is no child to hand on
    }
    addAsChild(parent, children, std::move(*child), suppressed, placed);
    return toolkit::kOk;
  });
}

void ProEModelServices::familyTablePass(common::CadMember& parent, std::vector<common::CadMember>& children) {
  logProcessingInstance(parent);

  toolkit::ProMdl model;
  if (parent.FamilyType == common::kFamilyTypeInstance) {
    model = toolkit::ProMdl{static_cast<std::uint32_t>(parent.Handle)};
  } else if (kit_.ProMdlInit(parent.ModelName.text(), common::modelTypeToProType(parent.Type), model) !=
             toolkit::kOk) {
    return;
  }
  toolkit::ProFamtable table;
  if (kit_.ProFamtableInit(model, table) != toolkit::kOk || kit_.ProSolidFamtableCheck(model) != toolkit::kOk)
    return;

  // Instances have no files of their own: each is known by its name and its generic's file.
  const std::string_view suffix = common::suffixForType(parent.Type);
  kit_.ProFamtableInstanceVisit(table, nullptr, [&](const toolkit::ProFaminstance& instance) {
    common::CadMember child;
    child.Type = parent.Type;
    child.FamilyType = common::kFamilyTypeInstance;
    child.ModelName = common::RegisteredName::fromText(instance.name);
    child.FileName = parent.FileName;
    child.CadSystem = common::kCadSystemProe;
    const std::string key = common::toNarrow(instance.name) + std::string(suffix);
    child.Name = key;
    child.DocNr = key;
    child.PartNr = key;
    child.Generic = std::make_unique<common::CadMember>();
    child.Generic->ModelName = parent.ModelName;
    child.Generic->Type = parent.Type;
    AddChildLink(parent, children, std::move(child), key, false, true);
    return toolkit::kOk;
  });
  if (parent.FamilyType != common::kFamilyTypeInstance) parent.FamilyType = common::kFamilyTypeGeneric;
}

void ProEModelServices::drawingPass(common::CadMember& parent, std::vector<common::CadMember>& children) {
  toolkit::ProMdl drawing;
  if (kit_.ProMdlRetrieve(parent.ModelName.text(), toolkit::kMdlDrawing, drawing) != toolkit::kOk) return;

  std::vector<toolkit::ProMdl> shown;  // stays empty when the kit cannot list them
  kit_.prodrw_get_drawing_models(drawing, shown);
  bool lastModelRead = true;
  for (toolkit::ProMdl model : shown) {
    std::optional<common::CadMember> child = childFromModel(model);
    lastModelRead = child.has_value();
    if (child) addAsChild(parent, children, std::move(*child), false, true);
  }
  if (!lastModelRead) return;

  // The format of each sheet; the sheet current before is current again afterwards.
  int sheets = 0;
  int noted = 0;
  if (kit_.prodrw_number_sheets(drawing, sheets) != toolkit::kOk ||
      kit_.prodrw_get_current_sheet(drawing, noted) != toolkit::kOk)
    return;
  for (int sheet = 1; sheet <= sheets; ++sheet) {
    std::u16string formatName;
    toolkit::ProMdl format;
    if (kit_.prodrw_set_current_sheet(drawing, sheet) != toolkit::kOk ||
        kit_.prodb_get_dwg_fmt_name(drawing, formatName) != toolkit::kOk ||
        kit_.ProMdlRetrieve(formatName, toolkit::kMdlFormat, format) != toolkit::kOk)
      continue;
    if (std::optional<common::CadMember> child = childFromModel(format))
      addAsChild(parent, children, std::move(*child), false, true);
  }
  kit_.prodrw_set_current_sheet(drawing, noted);
}

void ProEModelServices::manufacturingPass(common::CadMember& parent, std::vector<common::CadMember>& children) {
  toolkit::ProMdl manufacturing;
  toolkit::ProMdl assembly;
  if (kit_.ProMdlRetrieve(parent.ModelName.text(), toolkit::kMdlManufacturing, manufacturing) != toolkit::kOk ||
      kit_.ProMfgAssemGet(manufacturing, assembly) != toolkit::kOk)
    return;
  SaveIfNeeded(assembly);
  if (std::optional<common::CadMember> child = childFromModel(assembly))
    addAsChild(parent, children, std::move(*child), false, true);
}

std::optional<common::CadMember> ProEModelServices::childFromModel(toolkit::ProMdl model) {
  toolkit::ProMdldata data;
  if (kit_.ProMdldataGet(model, data) != toolkit::kOk) return std::nullopt;
  if (workspace_) BackupToCurrentDirectory(model, data);
  return MemberFromModelData(data);
}

void ProEModelServices::SaveIfNeeded(toolkit::ProMdl model) {
  // An unmodified model whose file is on disk needs no save; any doubt saves it.
  bool modified = true;
  toolkit::ProMdldata data;
  if (kit_.ProMdlModifVerify(model, modified) == toolkit::kOk && !modified &&
      kit_.ProMdldataGet(model, data) == toolkit::kOk) {
    const std::string path = fullModelPath(data);
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(path, error)) return;
  }
  kit_.ProMdlSave(model);
}

void ProEModelServices::BackupToCurrentDirectory(toolkit::ProMdl model, toolkit::ProMdldata& data) {
  // The member built afterwards names the copy in the current directory.
  std::u16string current;
  if (kit_.ProDirectoryCurrentGet(current) != toolkit::kOk) return;
  data.path = current;
  kit_.ProMdlBackup(model, data);
}

void ProEModelServices::logProcessingInstance(const common::CadMember& parent) const {
  const std::string path = instanceLogPath();
  if (path.empty()) return;
  ktsys::File file = ktsys::File::openForAppending(path, kInstanceLogPermissions);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(file.isOpen() ? file.intoStream("a") : nullptr, &std::fclose);
  if (!log) return;  // no logs directory: no log
  const std::string line = kProcessingInstance + common::toNarrow(parent.ModelName.text()) + "\n";
  std::fwrite(line.data(), 1, line.size(), log.get());
}

}  // namespace karvo
