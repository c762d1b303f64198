#include "common/reference_registry.h"

#include "common/process_seed.h"

namespace common {
namespace {

// How many tokens there are: 1 to kMaxReferenceToken.
constexpr std::uint64_t kTokenCount = static_cast<std::uint64_t>(kMaxReferenceToken);

ReferenceToken drawBase() { return static_cast<ReferenceToken>(processSeed() % kTokenCount + 1); }

// The position of a token in the sequence that starts at `first`.
std::uint64_t offsetOf(ReferenceToken token, ReferenceToken first) {
  return (static_cast<std::uint64_t>(token) + kTokenCount - static_cast<std::uint64_t>(first)) % kTokenCount;
}

ReferenceTable& registry() {
  // Deliberately never deleted: tokens must outlive every record, and this
  // static pointer keeps the names reachable, so leak checkers stay quiet.
  static ReferenceTable* const instance = new ReferenceTable(processReferenceBase());
  return *instance;
}

}  // namespace

ReferenceTable::ReferenceTable(ReferenceToken first) : first_(first) {}

ReferenceToken ReferenceTable::referenceFor(std::u16string_view name) {
  if (name.empty()) return 0;
  if (auto found = tokens_.find(name); found != tokens_.end()) return found->second;
  // Every token is in use only after 2^31 - 1 names, far more than a process can
  // hold, so the sequence never comes back to a token it issued.
  const auto token = static_cast<ReferenceToken>((offsetOf(first_, 1) + names_.size()) % kTokenCount + 1);
  const std::u16string& kept = names_.emplace_back(name);
  tokens_.emplace(kept, token);
  return token;
}

std::u16string_view ReferenceTable::modelNameFor(ReferenceToken token) const {
  if (token <= 0) return {};
  const std::uint64_t offset = offsetOf(token, first_);
  return offset < names_.size() ? std::u16string_view(names_[offset]) : std::u16string_view();
}

ReferenceToken processReferenceBase() {
  static const ReferenceToken base = drawBase();
  return base;
}

ReferenceToken referenceFor(std::u16string_view name) { return registry().referenceFor(name); }

std::u16string_view modelNameFor(ReferenceToken token) { return registry().modelNameFor(token); }

}  // namespace common
