/*
 * Keeps one process-wide table of interface entries keyed by IID. Declarations fill it at start-up
 * through registerInterface, and findInterface looks entries up later.
 */
#include "platform/automation/interface_info.h"

#include <unordered_map>

namespace automation {

namespace {
std::unordered_map<IID, InterfaceEntry, GuidHash>& entries() {
  // Heap-allocated on first use and never deleted, so registrations from static initializers in
  // other files find it constructed.
  static auto* table = new std::unordered_map<IID, InterfaceEntry, GuidHash>();
  return *table;
}
}  // namespace

#if defined(_WIN32)
InvokeFunction InterfaceEntry::findInvoker(std::uint32_t number) const {
  // Linear search; the first entry with that number wins.
  for (const auto& i : invokers)
    if (i.number == number) return i.call;
  return nullptr;
}
#else
StubFunction InterfaceEntry::findStub(std::uint32_t number) const {
  for (const auto& s : stubs)
    if (s.number == number) return s.call;
  return nullptr;
}
#endif

void registerInterface(InterfaceEntry entry) {
  const IID iid = entry.info.iid;
  // A second registration of the same IID replaces the first.
  entries().insert_or_assign(iid, std::move(entry));
}

const InterfaceEntry* findInterface(const IID& iid) {
  const auto it = entries().find(iid);
  // Points into the table; unordered_map keeps element addresses stable across later insertions.
  return it == entries().end() ? nullptr : &it->second;
}

}  // namespace automation
