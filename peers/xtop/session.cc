/*
 * Keeps the models of one kit session in memory and answers the kit's model, parameter, feature,
 * family-table and drawing calls against them. Each loaded model is a SessionModel in models_
 * under a handle from newHandle, and idsByKey_ maps a name and kind back to its handles; insert
 * and remove keep the two in step. Loading goes through loadTop, which reads a file and then,
 * through load, pulls in its components and drawing models recursively. It sets broughtBy to the
 * model that needed them and undoes every addition when the retrieval fails. Most calls look up
 * the handle first, then ask the fault injector whether to refuse, then check the model's kind.
 * current_ holds the model last found or retrieved.
 */
#include "peers/xtop/session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "peers/xtop/model_file.h"
#include "peers/xtop/version_files.h"
#include "platform/system/absolute_path.h"
#include "platform/system/path_separator.h"

namespace xtop {
namespace fs = std::filesystem;
using namespace toolkit;  // statuses and kit codes

namespace {

// A directory as the kit reports it: ending in the platform's separator.
std::string directoryText(const fs::path& directory) {
  // The separator is added only when it is missing. With '/' as separator, "/models" and
  // "/models/" both give "/models/", and an empty path gives "/" alone.
  std::string text = directory.string();
  if (text.empty() || text.back() != ktsys::kPathSeparator) text += ktsys::kPathSeparator;
  return text;
}

// A type outside kParamReal..kParamYesNo, a real that is infinite or NaN, or text holding a byte
// below ' ' or DEL gives kBadInputs. Text too long by wideLength gives kTextTooLong. Bytes from
// 0x80 up pass the character check.
Status validateValue(const ParameterValue& value) {
  if (value.type < kParamReal || value.type > kParamYesNo) return kBadInputs;
  if (value.type == kParamReal && !std::isfinite(value.real)) return kBadInputs;
  if (value.type == kParamText) {
    // The value must fit one line of a model file.
    for (unsigned char c : value.text)
      if (c < ' ' || c == 0x7f) return kBadInputs;
    if (wideLength(value.text) > kMaxTextValueLength) return kTextTooLong;
  }
  return kOk;
}

// A page of a list.
template <class T, class Out>
void page(const std::vector<T>& items, std::size_t first, std::size_t max, std::vector<Out>& out,
          Out (*convert)(const T&)) {
  // The page starts empty, so a first at or past the end, or a max of 0, gives no items. Example:
  // with 5 items, first 3 and max 10, the page holds items 3 and 4.
  out.clear();
  for (std::size_t i = first; i < items.size() && out.size() < max; ++i) out.push_back(convert(items[i]));
}

}  // namespace

// A first handle of 0 is moved on by handleAfter, because 0 stands for none in idOf, broughtBy and
// generic.
Session::Session(fs::path startDirectory, std::optional<std::string> workspace, OutputLog& log,
                 FaultInjector& faults, std::uint32_t firstHandle)
    : currentDirectory_(std::move(startDirectory)),
      workspace_(std::move(workspace)),
      log_(log),
      faults_(faults),
      nextId_(firstHandle == 0 ? handleAfter(firstHandle) : firstHandle) {}

// Returns the current handle and advances. Past the largest value the sequence wraps to 1, as in
// kLast - 1, kLast, 1.
std::uint32_t Session::newHandle() {
  std::uint32_t id = nextId_;
  nextId_ = handleAfter(nextId_);
  return id;
}

// lookup gives a mutable model and find a const one. Both give null for a handle that names no
// model, 0 included.
SessionModel* Session::lookup(std::uint32_t id) {
  auto it = models_.find(id);
  return it == models_.end() ? nullptr : &it->second;
}

const SessionModel* Session::find(std::uint32_t id) const {
  auto it = models_.find(id);
  return it == models_.end() ? nullptr : &it->second;
}

// Mixes the name's hash with the kind so that a part and an assembly of the same name hash apart.
std::size_t Session::KeyHash::operator()(const std::pair<std::string, ModelKind>& key) const noexcept {
  return std::hash<std::string>{}(key.first) * 31 + static_cast<std::size_t>(key.second);
}

// Gives 0 when no loaded model has this key. No model ever holds handle 0, so 0 can only mean
// none.
std::uint32_t Session::idOf(const ModelKey& key) const {
  // The lowest id of that key, as a walk through models_ in id order would find it.
  const auto it = idsByKey_.find({key.name, key.kind});
  return it == idsByKey_.end() ? 0 : *it->second.begin();
}

// The id is copied out first so it is never read from entry after entry has been moved into
// models_.
void Session::insert(SessionModel entry) {
  idsByKey_[{entry.key.name, entry.key.kind}].insert(entry.id);
  const std::uint32_t id = entry.id;
  models_.emplace(id, std::move(entry));
}

// The subject's model, or null when there is none, is passed along so a fault can target one
// particular model.
bool Session::refused(std::string_view operation, const SessionModel* subject) {
  return faults_.refuses(operation, subject ? &subject->model : nullptr);
}

// Ping and terminate do no work of their own. Their only outcome besides kOk is what the fault
// injector does for ProSessionStatusGet or ProSessionEnd.
Status Session::ping() { return refused("ProSessionStatusGet", nullptr) ? kGeneralError : kOk; }

Status Session::terminate() { return refused("ProSessionEnd", nullptr) ? kGeneralError : kOk; }

// The name is upper-cased, so "bolt" and "BOLT" give the same key. An unknown kit type or an
// invalid name gives kBadInputs.
Status Session::resolveKey(std::string_view name, int kitType, ModelKey& key) {
  auto kind = kindFromKitType(kitType);
  if (!kind || !isValidModelName(name)) return kBadInputs;
  key = ModelKey{upperCase(name), *kind};
  return kOk;
}

// --- directories ----------------------------------------------------------

Status Session::changeDirectory(std::string_view path) {
  // The refusal is checked before the input, so an injected fault wins even over an empty path.
  if (refused("ProDirectoryChange", nullptr)) return kGeneralError;
  if (path.empty()) return kBadInputs;
  // A relative path is resolved against the session's current directory, not the process's.
  // Example: from "/work", "../models" normalises to "/models".
  fs::path target = fs::path(path).is_absolute() ? fs::path(path) : currentDirectory_ / path;
  target = target.lexically_normal();
  std::error_code ec;
  // The error_code overload does not throw. A missing path or one that is not a directory gives
  // kNotFound.
  if (!fs::is_directory(target, ec)) return kNotFound;
  std::string text = target.string();
  // Without a trailing separator, except where it belongs to the root ("/" and "C:\" keep theirs).
  if (text.size() > ktsys::pathRootLength(text) && text.back() == ktsys::kPathSeparator) text.pop_back();
  currentDirectory_ = text;
  // Output that stays behind is still useful, so a failure here does not fail the change.
  log_.moveTo(currentDirectory_);
  return kOk;
}

Status Session::currentDirectory(std::string& path) {
  if (refused("ProDirectoryCurrentGet", nullptr)) return kGeneralError;
  path = directoryText(currentDirectory_);
  return kOk;
}

Status Session::currentWorkspace(std::string& name) {
  if (refused("ProCurrentWorkspaceGet", nullptr)) return kGeneralError;
  // A session started without a workspace reports kNotFound.
  if (!workspace_) return kNotFound;
  name = *workspace_;
  return kOk;
}

// --- loading ----------------------------------------------------------------

Status Session::load(const ModelKey& key, const fs::path& directory, std::optional<int> version,
                     std::uint32_t broughtBy, std::vector<ModelKey>& chain, std::vector<std::uint32_t>& added,
                     std::uint32_t& id) {
  // This check must come before the idOf check: every model on chain is already in models_, so
  // checking idOf first would return the cycle's handle. Example: with chain [A, B] meeting A
  // again, the log lists A -> B -> A by file name.
  if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
    std::string cycle;
    for (const auto& k : chain) cycle += k.fileName() + " -> ";
    log_.error(chain.front().fileName() + ": cycle between models: " + cycle + key.fileName());
    // cycleFound_ makes every enclosing level return at once and tells loadTop to undo the
    // retrieval.
    cycleFound_ = true;
    return kInvalidFile;
  }
  // A model already in the session, whether retrieved directly or brought by another, is shared
  // instead of read again. Its broughtBy stays as it was.
  if (std::uint32_t existing = idOf(key)) {
    id = existing;
    return kOk;
  }
  std::string fileName = key.fileName();
  // An explicit version is used as given; otherwise the highest present in the directory is used.
  // Only n > 0 adds a suffix: fileName "bolt.prt" with n 3 reads "bolt.prt.3".
  int n = version ? *version : highestVersion(directory, fileName);
  fs::path file = directory / (n > 0 ? fileName + "." + std::to_string(n) : fileName);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return kNotFound;
  ParseOutcome parsed = readModelFile(file, key.kind);
  if (!parsed.model) {
    log_.error(file.string() + ": " + parsed.error);
    return kInvalidFile;
  }
  // The retrieval fault is checked against the parsed model before it is added, so a failed check
  // leaves nothing behind.
  if (faults_.refusesFor("ProMdlRetrieve", *parsed.model)) return kGeneralError;

  SessionModel entry;
  // The handle is taken only after the file parsed and was not refused, so those failures use no
  // handle.
  entry.id = newHandle();
  entry.key = key;
  entry.model = std::move(*parsed.model);
  entry.directory = directory;
  entry.version = n;
  entry.broughtBy = broughtBy;
  std::uint32_t self = entry.id;
  // The children's keys are collected before entry is moved into models_. They are the child keys
  // of component features followed by the drawing models.
  std::vector<ModelKey> needed;
  for (const auto& f : entry.model.features)
    if (f.type == kFeatureComponent) needed.push_back(*f.child);
  needed.insert(needed.end(), entry.model.drawingModels.begin(), entry.model.drawingModels.end());
  // The model goes into the session before its children are loaded, so a child that needs it again
  // is caught by the chain check. added records it for rollback.
  insert(std::move(entry));
  added.push_back(self);
  log_.info("retrieved " + file.string());

  // Components and drawing models come along; a missing or unreadable one stays
  // unresolved, a cycle fails the whole retrieval.
  chain.push_back(key);
  for (const auto& child : needed) {
    std::uint32_t childId = 0;
    Status s = load(child, directory, std::nullopt, self, chain, added, childId);
    // On a cycle this level returns without popping chain; chain belongs to the loadTop call and
    // is dropped with it.
    if (cycleFound_) return s;
    // Any other child failure is only logged; the parent stays loaded and the call still returns
    // kOk.
    if (s != kOk) log_.error(file.string() + ": " + child.fileName() + " cannot be retrieved");
  }
  chain.pop_back();
  id = self;
  return kOk;
}

// Runs one whole retrieval. On failure every model it added is removed again, leaving the session
// as it was. On success all added models stay, including those whose own children failed.
// cycleFound_ is cleared before and after so it never carries over to another call.
Status Session::loadTop(const ModelKey& key, const fs::path& directory, std::optional<int> version,
                        std::uint32_t broughtBy, std::uint32_t& id) {
  std::vector<ModelKey> chain;
  std::vector<std::uint32_t> added;
  cycleFound_ = false;
  Status s = load(key, directory, version, broughtBy, chain, added, id);
  if (s != kOk)
    for (std::uint32_t a : added) remove(a);
  cycleFound_ = false;
  return s;
}

// An unknown id is ignored. The key's id set is dropped when it empties, so idOf never finds a
// stale key, and current_ is cleared if it was this model.
void Session::remove(std::uint32_t id) {
  const auto it = models_.find(id);
  if (it == models_.end()) return;
  const auto ids = idsByKey_.find({it->second.key.name, it->second.key.kind});
  if (ids != idsByKey_.end() && ids->second.erase(id) && ids->second.empty()) idsByKey_.erase(ids);
  models_.erase(it);
  if (current_ == id) current_ = 0;
}

// --- models ---------------------------------------------------------------------

Status Session::init(std::string_view name, int kitType, std::uint32_t& id) {
  ModelKey key;
  // This form relies on kOk testing false, so any other status returns at once.
  if (Status s = resolveKey(name, kitType, key)) return s;
  std::uint32_t found = idOf(key);
  // When the model is not loaded, find(0) gives null and the fault is checked without a subject.
  // Init only finds loaded models and never reads a file.
  if (refused("ProMdlInit", find(found))) return kGeneralError;
  if (found == 0) return kNotFound;
  id = current_ = found;
  return kOk;
}

Status Session::retrieve(std::string_view name, int kitType, std::uint32_t& id) {
  ModelKey key;
  if (Status s = resolveKey(name, kitType, key)) return s;
  std::uint32_t found = idOf(key);
  if (refused("ProMdlRetrieve", find(found))) return kGeneralError;
  if (found == 0) {
    // A model not yet loaded is read from the current directory at its highest version. broughtBy
    // 0 marks it as top-level, and eraseAll of another model never removes it.
    if (Status s = loadTop(key, currentDirectory_, std::nullopt, 0, found)) return s;
  }
  id = current_ = found;
  return kOk;
}

Status Session::open(const fs::path& file, std::uint32_t& id) {
  if (refused("ProMdlRetrieve", nullptr)) return kGeneralError;
  std::string name = file.filename().string();
  std::optional<int> version;
  auto lastDot = name.rfind('.');
  // Only a name with two or more dots carries a version. "bolt.prt.3" gives version 3 and the name
  // "bolt.prt", while "bolt.prt" has no version. "bolt.prt.x", "bolt.prt.0" and "bolt.prt.3a" give
  // kBadInputs.
  if (lastDot != std::string::npos && name.find('.') != lastDot) {
    int n = 0;
    std::string_view digits = std::string_view(name).substr(lastDot + 1);
    auto [p, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (err != std::errc() || p != digits.data() + digits.size() || n <= 0) return kBadInputs;
    version = n;
    name.resize(lastDot);
  }
  auto key = keyFromFileName(name);
  // A file name with upper-case letters is refused.
  if (!key || lowerCase(name) != name) return kBadInputs;
  // A key that is already loaded returns that model, even if it came from another directory or
  // version.
  std::uint32_t found = idOf(*key);
  if (found == 0) {
    // The directory comes from the file's own location, made absolute against the process's
    // working directory by fs::absolute.
    fs::path directory = fs::absolute(file).parent_path().lexically_normal();
    if (Status s = loadTop(*key, directory, version, 0, found)) return s;
  }
  id = current_ = found;
  return kOk;
}

Status Session::modelData(std::uint32_t id, ModelData& data) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProMdldataGet", m)) return kGeneralError;
  data.name = m->key.name;
  data.type = std::string(infoOf(m->key.kind).text);
  data.path = directoryText(m->directory);
  data.device.clear();
  // A workspace keeps its own versions; the session reports none then.
  data.version = workspace_ ? 0 : m->version;
  return kOk;
}

Status Session::erase(std::uint32_t id) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProMdlErase", m)) return kGeneralError;
  log_.info("erased " + m->key.fileName());
  // Only this model is removed. Models it brought stay, with a broughtBy naming a handle that is
  // now gone.
  remove(id);
  return kOk;
}

Status Session::eraseAll(std::uint32_t id) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProMdlEraseAll", m)) return kGeneralError;
  // The set grows until a pass adds nothing: each pass adds every model whose broughtBy is already
  // in it. Top-level models have broughtBy 0, which is never in the set. Example: A brought B and
  // B brought C, so B joins first, then C in the same pass or the next.
  std::set<std::uint32_t> doomed{id};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [other, model] : models_)
      if (doomed.count(model.broughtBy) != 0 && doomed.insert(other).second) grew = true;
  }
  // models_.at(d) always finds d, because each removal takes out only its own model.
  for (std::uint32_t d : doomed) {
    log_.info("erased " + models_.at(d).key.fileName());
    remove(d);
  }
  return kOk;
}

Status Session::eraseBrought(std::uint32_t id) {
  if (lookup(id) == nullptr) return kBadInputs;
  // The handles are collected before any erasure, because eraseAll changes models_. The lookup
  // skips models already gone, and the first failing eraseAll stops with its status, keeping
  // earlier erasures.
  std::vector<std::uint32_t> brought;
  for (const auto& [other, model] : models_)
    if (model.broughtBy == id) brought.push_back(other);
  for (std::uint32_t b : brought)
    if (lookup(b) != nullptr)
      if (Status s = eraseAll(b)) return s;
  return kOk;
}

Status Session::writeVersion(const SessionModel& model, const fs::path& directory, fs::path& written) {
  std::string fileName = model.key.fileName();
  int highest = highestVersion(directory, fileName);
  // This check keeps highest + 1 from overflowing int.
  if (highest == std::numeric_limits<int>::max()) {
    log_.error(fileName + ": no version number is left in " + directory.string());
    return kGeneralError;
  }
  // Example: with "bolt.prt.3" present, the model is written to "bolt.prt.4", so existing versions
  // are never overwritten.
  int next = highest + 1;
  written = directory / (fileName + "." + std::to_string(next));
  std::string error;
  if (!writeModelFile(written, model.model, error)) {
    log_.error(error);
    return kGeneralError;
  }
  log_.info("saved " + written.string());
  return kOk;
}

Status Session::save(std::uint32_t id) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProMdlSave", m)) return kGeneralError;
  // An instance lives in its generic's family table: saving it saves the generic.
  SessionModel* target = m->generic ? lookup(m->generic) : m;
  if (target == nullptr) return kBadContext;
  fs::path written;
  if (Status s = writeVersion(*target, target->directory, written)) return s;
  std::string name = written.filename().string();
  // The version is read back from the written file's suffix, so after writing "bolt.prt.4" it
  // becomes 4. modified is cleared on both the instance and its generic.
  target->version = std::stoi(name.substr(name.rfind('.') + 1));
  target->modified = m->modified = false;
  return kOk;
}

Status Session::backup(std::uint32_t id, std::string_view directory) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProMdlBackup", m)) return kGeneralError;
  SessionModel* target = m->generic ? lookup(m->generic) : m;
  if (target == nullptr) return kBadContext;
  if (directory.empty()) return kBadInputs;
  // Unlike save, a backup leaves the version and modified flag alone. A relative directory is
  // resolved against the current directory.
  fs::path where = fs::path(directory).is_absolute() ? fs::path(directory) : currentDirectory_ / directory;
  std::error_code ec;
  if (!fs::is_directory(where, ec)) return kNotFound;
  fs::path written;
  return writeVersion(*target, where.lexically_normal(), written);
}

Status Session::modified(std::uint32_t id, bool& modified) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProMdlModifVerify", m)) return kGeneralError;
  modified = m->modified;
  return kOk;
}

Status Session::viewMatrix(std::uint32_t id, std::array<double, 16>& matrix) {
  // Handle 0 means the current model. The refusal is checked before the null test, so a fault
  // applies even without a model. An unknown handle gives kBadInputs, and 0 with no current model
  // gives kBadContext.
  SessionModel* m = lookup(id == 0 ? current_ : id);
  if (refused("ProViewMatrixGet", m)) return kGeneralError;
  if (m == nullptr) return id == 0 ? kBadContext : kBadInputs;
  matrix = m->model.view;
  return kOk;
}

// --- parameters -------------------------------------------------------------------

Status Session::parameterOwner(const ItemRef& owner, SessionModel*& model, std::string_view operation) {
  // The checks run in a fixed order: an unknown model, then the fault, then the owner type. Only
  // the model itself may own parameters here; any other item type gives kBadContext.
  model = lookup(owner.mdl);
  if (model == nullptr) return kBadInputs;
  if (refused(operation, model)) return kGeneralError;
  if (owner.type != kItemModel) return kBadContext;
  return kOk;
}

Status Session::parameterFind(const ItemRef& owner, std::string_view name) {
  SessionModel* m;
  if (Status s = parameterOwner(owner, m, "ProParameterInit")) return s;
  return m->model.parameters.find(name) ? kOk : kNotFound;
}

Status Session::parameterValue(const ItemRef& owner, std::string_view name, ParameterValue& value) {
  SessionModel* m;
  if (Status s = parameterOwner(owner, m, "ProParameterValueGet")) return s;
  const Parameter* p = m->model.parameters.find(name);
  if (p == nullptr) return kNotFound;
  value = p->value;
  return kOk;
}

Status Session::parameterNames(const ItemRef& owner, std::size_t first, std::size_t max,
                               std::vector<std::string>& names, std::size_t& total) {
  SessionModel* m;
  if (Status s = parameterOwner(owner, m, "ProParameterVisit")) return s;
  const auto& all = m->model.parameters.all();
  page<Parameter, std::string>(all, first, max, names, [](const Parameter& p) { return p.name; });
  total = all.size();
  return kOk;
}

Status Session::parameterCreate(const ItemRef& owner, std::string_view name, const ParameterValue& value) {
  SessionModel* m;
  if (Status s = parameterOwner(owner, m, "ProParameterCreate")) return s;
  // The name and value are checked before add, so an invalid request is never reported as an
  // existing one. add returns false for a name already taken.
  if (!isValidParameterName(name)) return kBadInputs;
  if (Status s = validateValue(value)) return s;
  if (!m->model.parameters.add(Parameter{std::string(name), value, false})) return kAlreadyExists;
  m->modified = true;
  return kOk;
}

Status Session::parameterSet(const ItemRef& owner, std::string_view name, const ParameterValue& value) {
  SessionModel* m;
  if (Status s = parameterOwner(owner, m, "ProParameterValueSet")) return s;
  Parameter* p = m->model.parameters.find(name);
  if (p == nullptr) return kNotFound;
  // The stored type cannot be changed through a set; a value of another type gives kBadInputs.
  if (value.type != p->value.type) return kBadInputs;
  if (Status s = validateValue(value)) return s;
  p->value = value;
  m->modified = true;
  return kOk;
}

Status Session::parameterDesignate(const ItemRef& owner, std::string_view name) {
  SessionModel* m;
  if (Status s = parameterOwner(owner, m, "ProParameterDesignationAdd")) return s;
  Parameter* p = m->model.parameters.find(name);
  if (p == nullptr) return kNotFound;
  // Only the first designation marks the model modified; repeating it returns kOk and changes
  // nothing.
  if (!p->designated) m->modified = true;
  p->designated = true;
  return kOk;
}

Status Session::parameterDesignated(const ItemRef& owner, std::string_view name, bool& designated) {
  SessionModel* m;
  if (Status s = parameterOwner(owner, m, "ProParameterDesignationVerify")) return s;
  const Parameter* p = m->model.parameters.find(name);
  if (p == nullptr) return kNotFound;
  designated = p->designated;
  return kOk;
}

// --- features -------------------------------------------------------------------------

const Feature* Session::featureOf(SessionModel& model, int feature) {
  auto& features = model.model.features;
  // The feature is looked up by its 1-based position. Feature 1 is features[0], while 0, a
  // negative number or one past the size gives null.
  if (feature < 1 || feature > static_cast<int>(features.size())) return nullptr;
  return &features[static_cast<std::size_t>(feature - 1)];
}

Status Session::featureIds(std::uint32_t id, std::size_t first, std::size_t max, std::vector<int>& ids,
                           std::size_t& total) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProSolidFeatVisit", m)) return kGeneralError;
  // Only parts and assemblies have a feature list here.
  if (m->key.kind != ModelKind::kPart && m->key.kind != ModelKind::kAssembly) return kBadContext;
  const auto& all = m->model.features;
  page<Feature, int>(all, first, max, ids, [](const Feature& f) { return f.id; });
  total = all.size();
  return kOk;
}

// Declares m and f in the calling function, so that function must name its parameters id and
// feature. A feature outside the list returns kNotFound.
#define KT_FEATURE_OR_FAIL(op)               \
  SessionModel* m = lookup(id);              \
  if (m == nullptr) return kBadInputs;       \
  if (refused(op, m)) return kGeneralError;  \
  const Feature* f = featureOf(*m, feature); \
  if (f == nullptr) return kNotFound

Status Session::featureType(std::uint32_t id, int feature, int& type) {
  KT_FEATURE_OR_FAIL("ProFeatureTypeGet");
  type = f->type;
  return kOk;
}

Status Session::featureStatus(std::uint32_t id, int feature, int& status) {
  KT_FEATURE_OR_FAIL("ProFeatureStatusGet");
  status = f->status;
  return kOk;
}

Status Session::componentModel(std::uint32_t id, int feature, std::uint32_t& child) {
  KT_FEATURE_OR_FAIL("ProAsmcompMdlGet");
  if (f->type != kFeatureComponent) return kBadContext;
  // The component is loaded on demand from the assembly's directory, with the assembly as
  // broughtBy; an already loaded child keeps its first broughtBy. Any failure, a cycle included,
  // is undone and reported as kNotFound.
  Status s = loadTop(*f->child, m->directory, std::nullopt, id, child);
  return s == kOk ? kOk : kNotFound;
}

Status Session::componentName(std::uint32_t id, int feature, ModelKey& key) {
  KT_FEATURE_OR_FAIL("ProAsmcompMdlNameGet");
  if (f->type != kFeatureComponent) return kBadContext;
  key = *f->child;
  return kOk;
}

Status Session::componentPlaced(std::uint32_t id, int feature, bool& placed) {
  KT_FEATURE_OR_FAIL("ProAsmcompIsPlaced");
  if (f->type != kFeatureComponent) return kBadContext;
  placed = f->placed;
  return kOk;
}

Status Session::externParents(std::uint32_t id, int feature, int referenceType,
                              std::vector<int>& refsPerParent) {
  KT_FEATURE_OR_FAIL("ProFeatureExternParentsGet");
  if (referenceType != kExtRefAll) return kBadInputs;
  refsPerParent.clear();
  // An external-reference feature reports one parent with one reference. Any other feature reports
  // an empty list.
  if (f->type == kFeatureExternalRef) refsPerParent.push_back(1);
  return kOk;
}

Status Session::extRefModel(std::uint32_t id, int feature, int parent, int index, std::uint32_t& target) {
  KT_FEATURE_OR_FAIL("ProExtRefMdlGet");
  // Only parent 0 and index 0 are valid, matching the single reference that externParents reports.
  if (f->type != kFeatureExternalRef || parent != 0 || index != 0) return kBadInputs;
  Status s = loadTop(*f->child, m->directory, std::nullopt, id, target);
  return s == kOk ? kOk : kNotFound;
}

#undef KT_FEATURE_OR_FAIL

// --- family tables -------------------------------------------------------------------

Status Session::famtableCheck(std::uint32_t id) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProSolidFamtableCheck", m)) return kGeneralError;
  // kNotFound means the model has no family table.
  return m->model.instances.empty() ? kNotFound : kOk;
}

Status Session::instanceNames(std::uint32_t id, std::size_t first, std::size_t max,
                              std::vector<std::string>& names, std::size_t& total) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProFamtableInstanceVisit", m)) return kGeneralError;
  const auto& all = m->model.instances;
  page<Instance, std::string>(all, first, max, names, [](const Instance& i) { return i.name; });
  total = all.size();
  return kOk;
}

Status Session::instanceFind(std::uint32_t id, std::string_view name) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProFaminstanceInit", m)) return kGeneralError;
  if (!isValidModelName(name)) return kBadInputs;
  std::string upper = upperCase(name);
  // The generic's own name counts as a member of its table.
  if (upper == m->key.name) return kOk;
  for (const auto& i : m->model.instances)
    if (i.name == upper) return kOk;
  return kNotFound;
}

Status Session::instanceRetrieve(std::uint32_t id, std::string_view name, std::uint32_t& instance) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProFaminstanceRetrieve", m)) return kGeneralError;
  if (!isValidModelName(name)) return kBadInputs;
  ModelKey key{upperCase(name), m->key.kind};
  // Asking for the generic itself returns its own handle and makes it current.
  if (key == m->key) {
    instance = current_ = id;
    return kOk;
  }
  auto found = std::find_if(m->model.instances.begin(), m->model.instances.end(),
                            [&](const Instance& i) { return i.name == key.name; });
  if (found == m->model.instances.end()) return kNotFound;
  // A model of that key already in the session is returned instead of a new copy.
  if (std::uint32_t existing = idOf(key)) {
    instance = current_ = existing;
    return kOk;
  }
  SessionModel entry;
  entry.id = newHandle();
  entry.key = key;
  // The instance starts as a copy of the generic's contents, without its instance list or faults.
  // generic makes save write the generic, and broughtBy makes eraseAll of the generic remove the
  // instance.
  entry.model = m->model;
  entry.model.instances.clear();
  entry.model.faults.clear();
  entry.directory = m->directory;
  entry.version = m->version;
  entry.broughtBy = id;
  entry.generic = id;
  // The handle and current_ are set from entry before entry is moved into models_.
  instance = current_ = entry.id;
  log_.info("retrieved instance " + key.name + " of " + m->key.fileName());
  insert(std::move(entry));
  return kOk;
}

Status Session::verifyInstances(std::uint32_t id, std::vector<std::string>& failed) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("verify_instances", m)) return kGeneralError;
  if (m->model.instances.empty()) return kNotFound;
  failed.clear();
  for (auto& i : m->model.instances) {
    // Each instance's state follows its failsVerification flag, and the model is marked modified
    // even when all pass. Example: with 3 instances and 1 failing, the log says "2 of 3 passed"
    // and the result is kGeneralError with that name in failed.
    i.state = i.failsVerification ? Verification::kFailed : Verification::kVerified;
    if (i.failsVerification) failed.push_back(i.name);
  }
  m->modified = true;
  log_.info("verified the instances of " + m->key.fileName() + ": " +
            std::to_string(m->model.instances.size() - failed.size()) + " of " +
            std::to_string(m->model.instances.size()) + " passed");
  return failed.empty() ? kOk : kGeneralError;
}

// --- drawings and manufacturing models ------------------------------------------------

#define KT_DRAWING_OR_FAIL(op)              \
  SessionModel* m = lookup(id);             \
  if (m == nullptr) return kBadInputs;      \
  if (refused(op, m)) return kGeneralError; \
  if (m->key.kind != ModelKind::kDrawing) return kBadContext

Status Session::drawingModels(std::uint32_t id, std::vector<std::uint32_t>& models) {
  KT_DRAWING_OR_FAIL("prodrw_get_drawing_models");
  models.clear();
  // The keys and directory are copied before the loop, since loadTop changes models_.
  const auto keys = m->model.drawingModels;
  fs::path directory = m->directory;
  for (const auto& key : keys) {
    std::uint32_t child = 0;
    // Drawing models that cannot be loaded are skipped, so the list holds only the loaded ones and
    // the result is still kOk.
    if (loadTop(key, directory, std::nullopt, id, child) == kOk) models.push_back(child);
  }
  return kOk;
}

Status Session::sheetCount(std::uint32_t id, int& count) {
  KT_DRAWING_OR_FAIL("prodrw_number_sheets");
  // Each entry of sheetFormats is one sheet.
  count = static_cast<int>(m->model.sheetFormats.size());
  return kOk;
}

Status Session::currentSheet(std::uint32_t id, int& sheet) {
  KT_DRAWING_OR_FAIL("prodrw_get_current_sheet");
  sheet = m->model.currentSheet;
  return kOk;
}

Status Session::setCurrentSheet(std::uint32_t id, int sheet) {
  KT_DRAWING_OR_FAIL("prodrw_set_current_sheet");
  // Sheets are numbered from 1 to the sheet count.
  if (sheet < 1 || sheet > static_cast<int>(m->model.sheetFormats.size())) return kBadInputs;
  m->model.currentSheet = sheet;
  return kOk;
}

Status Session::formatName(std::uint32_t id, std::string& name) {
  KT_DRAWING_OR_FAIL("prodb_get_dwg_fmt_name");
  // The current sheet's entry is used; an entry without a format gives kNotFound.
  const auto& format = m->model.sheetFormats[static_cast<std::size_t>(m->model.currentSheet - 1)];
  if (!format) return kNotFound;
  name = format->name;
  return kOk;
}

#undef KT_DRAWING_OR_FAIL

Status Session::manufacturingAssembly(std::uint32_t id, std::uint32_t& assembly) {
  SessionModel* m = lookup(id);
  if (m == nullptr) return kBadInputs;
  if (refused("ProMfgAssemGet", m)) return kGeneralError;
  if (m->key.kind != ModelKind::kManufacturing) return kBadContext;
  if (!m->model.manufacturingAssembly) return kNotFound;
  // The assembly is loaded with this model as broughtBy. Any failure is undone and reported as
  // kNotFound.
  Status s = loadTop(*m->model.manufacturingAssembly, m->directory, std::nullopt, id, assembly);
  return s == kOk ? kOk : kNotFound;
}

}  // namespace xtop
