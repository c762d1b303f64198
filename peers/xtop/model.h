// What xtop.exe knows of one model, as read from its model file. Texts are UTF-8;
// model names are kept in upper case, file names in lower case.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xtop {

enum class ModelKind {
  kPart,
  kAssembly,
  kDrawing,
  kFormat,
  kManufacturing,
  kLayout,
  kSection,
  kDiagram,
  kReport,
  kMarkup
};

// Type text ("PRT"), file extension without dot ("prt") and the kit's model type code.
struct KindInfo {
  ModelKind kind;
  std::string_view text;
  std::string_view extension;
  int kitType;
};

const KindInfo& infoOf(ModelKind kind);
std::optional<ModelKind> kindFromText(std::string_view text);      // "PRT"
std::optional<ModelKind> kindFromExtension(std::string_view ext);  // "prt"
std::optional<ModelKind> kindFromKitType(int kitType);             // 2

// Model names: 1 to 31 ASCII letters, digits, '_' or '-'; compared ignoring case.
inline constexpr std::size_t kMaxModelNameLength = 31;
bool isValidModelName(std::string_view name);
std::string upperCase(std::string_view text);
std::string lowerCase(std::string_view text);

// A model named by kind and upper-case name, as the session knows it.
struct ModelKey {
  std::string name;
  ModelKind kind = ModelKind::kPart;
  bool operator==(const ModelKey&) const = default;
  // "bolt.prt"
  std::string fileName() const;
};

// "bolt.prt" -> BOLT / part; nothing for a text that is not name.ext.
std::optional<ModelKey> keyFromFileName(std::string_view fileName);

struct ParameterValue {
  int type = 0;  // one of the kit's parameter value types (50 to 53)
  double real = 0.0;
  std::string text;
  int integer = 0;
  bool yesNo = false;
};

struct Parameter {
  std::string name;
  ParameterValue value;
  bool designated = false;
};

// Parameters in their order, found by exact name.
class ParameterTable {
 public:
  const std::vector<Parameter>& all() const { return items_; }
  const Parameter* find(std::string_view name) const;
  Parameter* find(std::string_view name);
  // False when the name is taken.
  bool add(Parameter parameter);

 private:
  std::vector<Parameter> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

struct Feature {
  int id = 0;
  int type = 0;
  int status = 0;
  std::optional<ModelKey> child;  // the component's or external reference's model
  bool placed = true;
};

enum class Verification { kUnverified, kVerified, kFailed };

struct Instance {
  std::string name;
  Verification state = Verification::kUnverified;
  bool failsVerification = false;
};

// A fault injected for tests: what happens when `operation` (a kit function
// name, or "*" for every one) is called. kDelay carries the operation out
// `delay` late.
enum class FaultAction { kCrash, kHang, kRefuse, kDelay };
struct Fault {
  std::string operation;
  FaultAction action = FaultAction::kRefuse;
  std::chrono::milliseconds delay{0};
};

// The longest delay a fault may ask for: long enough to pass any time limit
// under test, short enough that a forgotten fault does not hang a run.
inline constexpr std::chrono::milliseconds kMaxFaultDelay = std::chrono::minutes(10);

// "crash", "hang" or "refuse"; nothing for any other word, "delay" included
// (it needs its duration: see faultFromWords).
std::optional<FaultAction> faultActionFrom(std::string_view word);
std::string_view faultActionText(FaultAction action);

// A fault from the words that follow "fault": OPERATION crash|hang|refuse, or
// OPERATION delay MS (0 to kMaxFaultDelay milliseconds). Nothing, with `error`
// set, for anything else.
std::optional<Fault> faultFromWords(const std::vector<std::string_view>& words, std::string& error);
// The words faultFromWords reads back into `fault`.
std::string faultWords(const Fault& fault);

struct Model {
  ModelKind kind = ModelKind::kPart;
  ParameterTable parameters;
  std::vector<Feature> features;
  std::vector<Instance> instances;
  std::vector<ModelKey> drawingModels;
  std::vector<std::optional<ModelKey>> sheetFormats;  // one entry per sheet
  int currentSheet = 1;
  std::optional<ModelKey> manufacturingAssembly;
  std::array<double, 16> view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<Fault> faults;
};

}  // namespace xtop
