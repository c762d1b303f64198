#include "common/reference_registry.h"

#include <deque>
#include <string>
#include <unordered_map>

namespace common {
namespace {

// Token n names names[n - 1]. A deque never moves its elements, so the index
// can key on views into them. 2^31 - 1 names would take far more memory than
// a process has, so the token range does not run out in practice.
struct Registry {
  std::deque<std::u16string> names;
  std::unordered_map<std::u16string_view, ReferenceToken> tokens;
};

Registry& registry() {
  // Deliberately never deleted: tokens must outlive every record, and this
  // static pointer keeps the names reachable, so leak checkers stay quiet.
  static Registry* const instance = new Registry;
  return *instance;
}

}  // namespace

ReferenceToken referenceFor(std::u16string_view name) {
  if (name.empty()) return 0;
  Registry& r = registry();
  if (auto found = r.tokens.find(name); found != r.tokens.end()) return found->second;
  const std::u16string& kept = r.names.emplace_back(name);
  const auto token = static_cast<ReferenceToken>(r.names.size());
  r.tokens.emplace(kept, token);
  return token;
}

std::u16string_view modelNameFor(ReferenceToken token) {
  const Registry& r = registry();
  if (token <= 0 || static_cast<std::size_t>(token) > r.names.size()) return {};
  return r.names[static_cast<std::size_t>(token) - 1];
}

}  // namespace common
