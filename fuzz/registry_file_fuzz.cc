// registry_file: the input is the text of a registry file. A text that parses
// must serialize to a text that parses again to the same tree, and so to the
// same serialization.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/automation/registry.h"

namespace {

using automation::RegistryKey;
using automation::RegistryTree;

// Same names (spelled alike), same values, same subkeys, all the way down.
bool sameKey(const RegistryKey& a, const RegistryKey& b) {
  if (a.values.size() != b.values.size() || a.subkeys.size() != b.subkeys.size()) return false;
  for (auto x = a.values.begin(), y = b.values.begin(); x != a.values.end(); ++x, ++y)
    if (x->first != y->first || x->second != y->second) return false;
  for (auto x = a.subkeys.begin(), y = b.subkeys.begin(); x != a.subkeys.end(); ++x, ++y)
    if (x->first != y->first || !sameKey(x->second, y->second)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RegistryTree tree;
  // A tree that is there before a failed parse must stay as it was.
  tree.create("Kept\\Before").values["name"] = "value";
  const std::string before = tree.serialize();
  if (FAILED(tree.parse(text))) {
    FUZZ_CHECK(tree.serialize() == before, "a failed parse changed the tree");
    return 0;
  }
  // The root holds no values: the file could not keep them.
  FUZZ_CHECK(tree.root().values.empty(), "a parsed file put values on the root");
  const std::string once = tree.serialize();
  RegistryTree again;
  FUZZ_CHECK(SUCCEEDED(again.parse(once)), "the serialization does not parse:\n" + once);
  const std::string twice = again.serialize();
  FUZZ_CHECK(twice == once, "first:\n" + once + "second:\n" + twice);
  // Nothing the parsed tree holds may be lost on the way through the file.
  FUZZ_CHECK(sameKey(again.root(), tree.root()), "the tree read back differs from the tree serialized:\n" + once);
  return 0;
}
