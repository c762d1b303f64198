#include "platform/automation/export_table.h"

#include <vector>

namespace automation {

ExportTable::~ExportTable() { clear(); }

std::uint64_t ExportTable::addRef(IUnknown* object) {
  IUnknown* identity = nullptr;
  if (FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity))) || !identity)
    return 0;
  if (const auto it = byIdentity_.find(identity); it != byIdentity_.end()) {
    identity->Release();  // the table holds its reference already
    byOid_[it->second].refs++;
    return it->second;
  }
  const std::uint64_t oid = nextOid_++;
  byOid_.emplace(oid, Entry{identity, 1});
  byIdentity_.emplace(identity, oid);
  return oid;
}

bool ExportTable::addRef(std::uint64_t oid) {
  const auto it = byOid_.find(oid);
  if (it == byOid_.end()) return false;
  it->second.refs++;
  return true;
}

void ExportTable::release(std::uint64_t oid, std::uint32_t count) {
  const auto it = byOid_.find(oid);
  if (it == byOid_.end()) return;
  if (it->second.refs > count) {
    it->second.refs -= count;
    return;
  }
  IUnknown* identity = it->second.identity;
  byIdentity_.erase(identity);
  byOid_.erase(it);
  identity->Release();  // may destroy the object, which may release other exports
}

IUnknown* ExportTable::find(std::uint64_t oid) const {
  const auto it = byOid_.find(oid);
  return it == byOid_.end() ? nullptr : it->second.identity;
}

void ExportTable::clear() {
  std::vector<IUnknown*> held;
  for (auto& [oid, e] : byOid_) held.push_back(e.identity);
  byOid_.clear();
  byIdentity_.clear();
  for (IUnknown* p : held) p->Release();
}

}  // namespace automation
