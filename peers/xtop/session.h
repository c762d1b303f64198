// The CAD session of xtop.exe: the models in it, its current directory, the
// modified state of each model and the workspace switch. Both the kit's request
// server and the trail replayer act through it. Every operation checks the
// injected faults under the name of the kit function it serves.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "peers/xtop/fault_injector.h"
#include "peers/xtop/model.h"
#include "peers/xtop/model_handles.h"
#include "peers/xtop/output_log.h"
#include "platform/toolkit/kit_types.h"

namespace xtop {

using toolkit::Status;

struct SessionModel {
  std::uint32_t id = 0;
  ModelKey key;
  Model model;
  std::filesystem::path directory;  // of the model file (an instance: its generic's)
  int version = 0;                  // of the file loaded or last saved; 0 for name.ext
  bool modified = false;
  std::uint32_t broughtBy = 0;  // the model whose retrieval brought it in; 0 when asked for
  std::uint32_t generic = 0;    // an instance's generic; 0 for other models
};

// Names an item that may own parameters: only a model itself (kItemModel) does.
struct ItemRef {
  std::uint32_t mdl = 0;
  int type = 0;
  int id = 0;
};

struct ModelData {
  std::string name;
  std::string type;
  std::string path;
  std::string device;
  int version = 0;
};

class Session {
 public:
  // Models get handles in sequence from `firstHandle` (see model_handles.h).
  // `log` follows the current directory.
  Session(std::filesystem::path startDirectory, std::optional<std::string> workspace, OutputLog& log,
          FaultInjector& faults, std::uint32_t firstHandle = processHandleBase());
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session's answer to the kit's status query.
  Status ping();
  // The session's answer to the kit's end request, before the process ends.
  Status terminate();

  // Also moves std.out and std.err to the new current directory.
  Status changeDirectory(std::string_view path);
  Status currentDirectory(std::string& path);
  Status currentWorkspace(std::string& name);

  Status init(std::string_view name, int kitType, std::uint32_t& id);
  Status retrieve(std::string_view name, int kitType, std::uint32_t& id);
  // Opens the model file at `file`: name.ext takes the newest version in its
  // directory, name.ext.N exactly that version. A model of that name already
  // in session is taken as it is.
  Status open(const std::filesystem::path& file, std::uint32_t& id);
  Status modelData(std::uint32_t id, ModelData& data);
  Status erase(std::uint32_t id);
  Status eraseAll(std::uint32_t id);
  // Erases, as eraseAll does, every model that `id` brought into the session,
  // but not `id` itself.
  Status eraseBrought(std::uint32_t id);
  Status save(std::uint32_t id);
  Status backup(std::uint32_t id, std::string_view directory);
  Status modified(std::uint32_t id, bool& modified);
  Status viewMatrix(std::uint32_t id, std::array<double, 16>& matrix);

  Status parameterFind(const ItemRef& owner, std::string_view name);
  Status parameterValue(const ItemRef& owner, std::string_view name, ParameterValue& value);
  Status parameterNames(const ItemRef& owner, std::size_t first, std::size_t max,
                        std::vector<std::string>& names, std::size_t& total);
  Status parameterCreate(const ItemRef& owner, std::string_view name, const ParameterValue& value);
  Status parameterSet(const ItemRef& owner, std::string_view name, const ParameterValue& value);
  Status parameterDesignate(const ItemRef& owner, std::string_view name);
  Status parameterDesignated(const ItemRef& owner, std::string_view name, bool& designated);

  Status featureIds(std::uint32_t id, std::size_t first, std::size_t max, std::vector<int>& ids,
                    std::size_t& total);
  Status featureType(std::uint32_t id, int feature, int& type);
  Status featureStatus(std::uint32_t id, int feature, int& status);
  Status componentModel(std::uint32_t id, int feature, std::uint32_t& child);
  Status componentName(std::uint32_t id, int feature, ModelKey& key);
  Status componentPlaced(std::uint32_t id, int feature, bool& placed);
  Status externParents(std::uint32_t id, int feature, int referenceType, std::vector<int>& refsPerParent);
  Status extRefModel(std::uint32_t id, int feature, int parent, int index, std::uint32_t& target);

  Status famtableCheck(std::uint32_t id);
  Status instanceNames(std::uint32_t id, std::size_t first, std::size_t max, std::vector<std::string>& names,
                       std::size_t& total);
  Status instanceFind(std::uint32_t id, std::string_view name);
  Status instanceRetrieve(std::uint32_t id, std::string_view name, std::uint32_t& instance);
  // Verifies every instance of a generic's family table and records the result
  // in the generic (which becomes modified); `failed` names those that failed.
  Status verifyInstances(std::uint32_t id, std::vector<std::string>& failed);

  Status drawingModels(std::uint32_t id, std::vector<std::uint32_t>& models);
  Status sheetCount(std::uint32_t id, int& count);
  Status currentSheet(std::uint32_t id, int& sheet);
  Status setCurrentSheet(std::uint32_t id, int sheet);
  Status formatName(std::uint32_t id, std::string& name);
  Status manufacturingAssembly(std::uint32_t id, std::uint32_t& assembly);

  // The model behind an id; null for 0, unknown or erased ids.
  const SessionModel* find(std::uint32_t id) const;
  // The id of a model in session; 0 when it is not there.
  std::uint32_t idOf(const ModelKey& key) const;

 private:
  SessionModel* lookup(std::uint32_t id);
  std::uint32_t newHandle();
  bool refused(std::string_view operation, const SessionModel* subject);
  Status resolveKey(std::string_view name, int kitType, ModelKey& key);
  // Loads `key` from `directory` (or takes it from the session) together with
  // the models it needs. `chain` holds the models being loaded above it, to
  // find cycles; `added` collects what was loaded, to take it back on failure.
  Status load(const ModelKey& key, const std::filesystem::path& directory, std::optional<int> version,
              std::uint32_t broughtBy, std::vector<ModelKey>& chain, std::vector<std::uint32_t>& added,
              std::uint32_t& id);
  // load() for one model asked for from outside, undone entirely on failure.
  Status loadTop(const ModelKey& key, const std::filesystem::path& directory, std::optional<int> version,
                 std::uint32_t broughtBy, std::uint32_t& id);
  void remove(std::uint32_t id);
  Status parameterOwner(const ItemRef& owner, SessionModel*& model, std::string_view operation);
  const Feature* featureOf(SessionModel& model, int feature);
  Status writeVersion(const SessionModel& model, const std::filesystem::path& directory,
                      std::filesystem::path& written);

  std::filesystem::path currentDirectory_;
  std::optional<std::string> workspace_;
  OutputLog& log_;
  FaultInjector& faults_;
  std::map<std::uint32_t, SessionModel> models_;
  // The ids of the models in models_ by name and kind, so that a look-up does not go
  // through every model in session: each retrieval of an assembly looks up every
  // component, among the models of every assembly retrieved before.
  struct KeyHash {
    std::size_t operator()(const std::pair<std::string, ModelKind>& key) const noexcept;
  };
  std::unordered_map<std::pair<std::string, ModelKind>, std::set<std::uint32_t>, KeyHash> idsByKey_;
  void insert(SessionModel entry);
  std::uint32_t nextId_;
  std::uint32_t current_ = 0;  // the model the view matrix belongs to when none is named
  bool cycleFound_ = false;    // set by load() for the retrieval under way
};

}  // namespace xtop
