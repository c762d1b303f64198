// Opening a model in the session, the member that describes it, and its version files.
#include <array>
#include <cstdio>

#include "common/cad_vocabulary.h"
#include "common/doc_nr.h"
#include "common/path_separator.h"
#include "common/profile_reader.h"
#include "common/text.h"
#include "karvo/model/ascii_text.h"
#include "karvo/model/model_paths.h"
#include "karvo/model/model_services.h"
#include "karvo/model/version_files.h"

namespace karvo {
namespace {

struct OpenableKind {
  std::string_view kind;
  toolkit::ProMdlType type;
};

// The kinds of file a model can be opened from, compared exactly: upper-case
// extensions and manufacturing models cannot be opened.
constexpr std::array<OpenableKind, 9> kOpenableKinds = {{
    {"drw", toolkit::kMdlDrawing},
    {"asm", toolkit::kMdlAssembly},
    {"prt", toolkit::kMdlPart},
    {"frm", toolkit::kMdlFormat},
    {"lay", toolkit::kMdlLayout},
    {"rep", toolkit::kMdlReport},
    {"dgm", toolkit::kMdlDiagram},
    {"mrk", toolkit::kMdlMarkup},
    {"sec", toolkit::kMdlSection},
}};

std::optional<toolkit::ProMdlType> openableType(std::string_view kind) {
  for (const OpenableKind& row : kOpenableKinds) {
    if (row.kind == kind) return row.type;
  }
  return std::nullopt;
}

// The version a model file's path names: the text after its last dot read as a number,
// 0 for the unnumbered file (whose last dot starts the extension).
long versionInPath(const std::string& path) { return common::parseLong(path.substr(path.rfind('.') + 1)); }

}  // namespace

std::optional<toolkit::ProMdl> ProEModelServices::modelInSessionOrRetrieved(std::u16string_view name,
                                                                            toolkit::ProMdlType type) {
  toolkit::ProMdl model;
  if (kit_.ProMdlInit(name, type, model) == toolkit::kOk) return model;
  if (kit_.ProMdlRetrieve(name, type, model) == toolkit::kOk) return model;
  return std::nullopt;
}

std::string ProEModelServices::fullModelPath(const toolkit::ProMdldata& data) {
  // Without a workspace the directory lies on the model data's device: its first letter
  // and a colon go in front (device d and directory \work\ give d:\work\). A kit that
  // reports no device (as on a platform without drive letters) gives the directory whole.
  std::u16string directory;
  if (!workspace_ && !data.device.empty()) directory = data.device.substr(0, 1) + u":";
  directory += data.path;
  std::u16string wide;
  if (kit_.ProPathCreate(directory, data.name, data.type, data.version, wide) != toolkit::kOk) return {};
  std::string path = common::toNarrow(wide);
  const std::size_t nameStart = path.rfind(common::kPathSeparator) + 1;  // 0 without a separator
  return path.substr(0, nameStart) + asciiLower(std::string_view(path).substr(nameStart));
}

bool ProEModelServices::modelIsFrom(toolkit::ProMdl model, const std::string& directory) {
  toolkit::ProMdldata data;
  return kit_.ProMdldataGet(model, data) == toolkit::kOk && sameDirectory(common::toNarrow(data.path), directory);
}

std::optional<common::CadMember> ProEModelServices::OpenInCurrentDirectory(const std::string& directory,
                                                                            const std::string& fileName) {
  const std::optional<ModelFileName> name = splitModelFileName(fileName);
  if (!name) return std::nullopt;
  const std::optional<toolkit::ProMdlType> type = openableType(name->kind);
  if (!type) return std::nullopt;

  const std::optional<toolkit::ProMdl> model = modelInSessionOrRetrieved(common::toUtf16(name->modelName), *type);
  if (!model) return std::nullopt;
  toolkit::ProMdldata data;
  if (kit_.ProMdldataGet(*model, data) != toolkit::kOk) return std::nullopt;
  // A model of that name already in session (an assembly brought it along) may come from
  // another directory; the session holds one model per name, so the file named cannot
  // be opened beside it.
  const std::string modelDirectory = common::toNarrow(data.path);
  if (!sameDirectory(modelDirectory, directory)) {
    std::fprintf(stderr, "The session holds %s from %s; %s%c%s is not opened.\n", fileName.c_str(),
                 modelDirectory.c_str(), directory.c_str(), common::kPathSeparator, fileName.c_str());
    return std::nullopt;
  }
  return MemberFromModelData(data);
}

std::optional<common::CadMember> ProEModelServices::MemberFromModelData(const toolkit::ProMdldata& data) {
  const std::string path = fullModelPath(data);
  if (path.empty()) return std::nullopt;

  // The unnumbered file, and the version file to copy onto it. Model data without a
  // version (a workspace hides it, or the model was read from the unnumbered file)
  // names the unnumbered file: the newest version on disk is the one to copy, and
  // without one the unnumbered file is the model's own and stays as it is.
  std::string unnumbered = path;
  std::string numbered;
  if (versionInPath(path) > 0) {
    numbered = path;
    unnumbered = path.substr(0, path.rfind('.'));
  } else if (const VersionFile newest = FindVersionFile(path, false); newest.found && newest.version > 0) {
    numbered = newest.path;
  }
  if (!numbered.empty()) {
    makeWritable(unnumbered);
    CopyModelFile(numbered, unnumbered);  // a failed copy leaves the unnumbered file as it was
  }

  common::CadMember member;
  member.FileName = unnumbered;
  member.Name = asciiLower(common::toNarrow(data.name) + "." + common::toNarrow(data.type));
  member.DocNr = common::docNrFromFileName(member.Name);
  member.FamilyType = common::kFamilyTypeIndividual;
  member.ModelName = common::RegisteredName::fromText(data.name);
  member.Type = common::typeFromModelDataText(common::toNarrow(data.type));
  member.CadSystem = common::kCadSystemProe;
  return member;
}

bool ProEModelServices::RetrieveInstance(common::CadMember& member) {
  // The records to retrieve as instances, the one whose model was found on top.
  std::vector<const common::CadMember*> stack{&member};
  std::optional<toolkit::ProMdl> found =
      modelInSessionOrRetrieved(member.ModelName.text(), common::modelTypeToProType(member.Type));
  if (!found && member.Generic && member.Generic->ModelName.present()) {
    stack.push_back(member.Generic.get());
    found = modelInSessionOrRetrieved(member.Generic->ModelName.text(),
                                      common::modelTypeToProType(member.Generic->Type));
  }
  if (!found) return false;

  toolkit::ProMdl instance;
  while (!stack.empty()) {
    const common::CadMember& record = *stack.back();
    stack.pop_back();
    toolkit::ProFamtable table;
    toolkit::ProFaminstance tableEntry;
    if (kit_.ProFamtableInit(*found, table) != toolkit::kOk ||
        kit_.ProFaminstanceInit(record.ModelName.text(), table, tableEntry) != toolkit::kOk ||
        kit_.ProFaminstanceRetrieve(tableEntry, instance) != toolkit::kOk)
      return false;
  }
  member.Handle = static_cast<std::int32_t>(instance.id);
  return true;
}

}  // namespace karvo
