/*
 * Maps model kinds between type text, extension and kit type code through one table, checks and
 * case-folds model names, turns keys to and from file names, parses and prints fault words, and
 * indexes parameters by name. Table lookups scan in order and return the first match. faultWords
 * output reads back through faultFromWords as the same fault for a one-word operation and a delay
 * within kMaxFaultDelay.
 */
#include "peers/xtop/model.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace xtop {
namespace {

constexpr KindInfo kKinds[] = {
    {ModelKind::kPart, "PRT", "prt", 2},           {ModelKind::kAssembly, "ASM", "asm", 1},
    {ModelKind::kDrawing, "DRW", "drw", 4},        {ModelKind::kFormat, "FRM", "frm", 33},
    {ModelKind::kManufacturing, "MFG", "mfg", 37}, {ModelKind::kLayout, "LAY", "lay", 19},
    {ModelKind::kSection, "SEC", "sec", 11},       {ModelKind::kDiagram, "DGM", "dgm", 121},
    {ModelKind::kReport, "REP", "rep", 105},       {ModelKind::kMarkup, "MRK", "mrk", 116},
};

template <class Match>
std::optional<ModelKind> findKind(Match match) {
  for (const auto& info : kKinds)
    if (match(info)) return info.kind;
  return std::nullopt;
}

}  // namespace

// A kind missing from the table yields the first entry.
const KindInfo& infoOf(ModelKind kind) {
  for (const auto& info : kKinds)
    if (info.kind == kind) return info;
  return kKinds[0];
}

std::optional<ModelKind> kindFromText(std::string_view text) {
  return findKind([&](const KindInfo& i) { return i.text == text; });
}
std::optional<ModelKind> kindFromExtension(std::string_view ext) {
  return findKind([&](const KindInfo& i) { return i.extension == ext; });
}
std::optional<ModelKind> kindFromKitType(int kitType) {
  return findKind([&](const KindInfo& i) { return i.kitType == kitType; });
}

bool isValidModelName(std::string_view name) {
  if (name.empty() || name.size() > kMaxModelNameLength) return false;
  // Only ASCII letters, digits, '_' and '-' pass; any byte of a multi-byte UTF-8 character fails.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Folds ASCII letters only; other bytes, UTF-8 included, pass unchanged.
std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// BOLT as a part gives "bolt.prt".
std::string ModelKey::fileName() const { return lowerCase(name) + "." + std::string(infoOf(kind).extension); }

std::optional<ModelKey> keyFromFileName(std::string_view fileName) {
  // Splits at the first dot: "bolt.prt.1" has extension "prt.1", no kind, so nothing; "BOLT.PRT"
  // works since the extension is lowered first.
  auto dot = fileName.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto name = fileName.substr(0, dot);
  auto kind = kindFromExtension(lowerCase(fileName.substr(dot + 1)));
  // The name is checked before upper-casing, so ".prt" (empty name) and "a.b.prt" fail.
  if (!kind || !isValidModelName(name)) return std::nullopt;
  return ModelKey{upperCase(name), *kind};
}

std::optional<FaultAction> faultActionFrom(std::string_view word) {
  if (word == "crash") return FaultAction::kCrash;
  if (word == "hang") return FaultAction::kHang;
  if (word == "refuse") return FaultAction::kRefuse;
  return std::nullopt;
}

std::string_view faultActionText(FaultAction action) {
  switch (action) {
    case FaultAction::kCrash:
      return "crash";
    case FaultAction::kHang:
      return "hang";
    case FaultAction::kDelay:
      return "delay";
    case FaultAction::kRefuse:
      // kRefuse shares the final return with any value outside the switch.
      break;
  }
  return "refuse";
}

std::optional<Fault> faultFromWords(const std::vector<std::string_view>& words, std::string& error) {
  constexpr const char* kForm = "a fault is: OPERATION crash|hang|refuse, or OPERATION delay MS";
  if (words.size() < 2) {
    error = kForm;
    return std::nullopt;
  }
  // Starts as a refusal with no delay; the branches below set the action.
  Fault fault{std::string(words[0]), FaultAction::kRefuse, std::chrono::milliseconds(0)};
  if (words[1] == "delay") {
    if (words.size() != 3) {
      error = kForm;
      return std::nullopt;
    }
    std::string_view digits = words[2];
    std::uint64_t ms = 0;
    // Unsigned parsing rejects a leading '-', the end check rejects trailing text such as "5ms",
    // and the bound is kMaxFaultDelay, 600000 ms.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    if (ec != std::errc() || end != digits.data() + digits.size() ||
        ms > static_cast<std::uint64_t>(kMaxFaultDelay.count())) {
      error = "the delay '" + std::string(digits) + "' is not a number of milliseconds from 0 to " +
              std::to_string(kMaxFaultDelay.count());
      return std::nullopt;
    }
    fault.action = FaultAction::kDelay;
    fault.delay = std::chrono::milliseconds(ms);
    return fault;
  }
  // The action is checked before the word count, so "explode 5" reports the unknown action while
  // "refuse 5" reports the form.
  auto action = faultActionFrom(words[1]);
  if (!action) {
    error = "unknown fault action '" + std::string(words[1]) + "'";
    return std::nullopt;
  }
  if (words.size() != 2) {
    error = kForm;
    return std::nullopt;
  }
  fault.action = *action;
  return fault;
}

std::string faultWords(const Fault& fault) {
  std::string words = fault.operation + " " + std::string(faultActionText(fault.action));
  // e.g. "verify_instances delay 1500"; other actions print no number.
  if (fault.action == FaultAction::kDelay) words += " " + std::to_string(fault.delay.count());
  return words;
}

const Parameter* ParameterTable::find(std::string_view name) const {
  // The view is copied into a string to look it up in index_.
  auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &items_[it->second];
}

Parameter* ParameterTable::find(std::string_view name) {
  auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &items_[it->second];
}

bool ParameterTable::add(Parameter parameter) {
  // index_ records the position the item takes after push_back; a taken name leaves both
  // containers unchanged. push_back may reallocate items_, so pointers from find may not survive a
  // later add.
  auto [it, inserted] = index_.emplace(parameter.name, items_.size());
  if (!inserted) return false;
  items_.push_back(std::move(parameter));
  return true;
}

}  // namespace xtop
