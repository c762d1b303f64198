/*
 * Keeps exported objects in two maps held in step: byOid_ maps an id to its identity and count,
 * and byIdentity_ maps back from identity to id, so exporting the same object twice yields the
 * same id. The table holds one IUnknown reference per entry. That reference is taken on export and
 * released when the count reaches zero or on clear. Ids come from a pool of 64 random values
 * refilled from getrandom.
 */
#include "platform/automation/export_table.h"

#include <cerrno>
#include <random>
#include <sys/random.h>
#include <vector>

namespace automation {

namespace {
constexpr std::size_t kRandomBatch = 64;
}  // namespace

// An id no other exported object has, never 0 (which names the apartment itself).
std::uint64_t ExportTable::freshOid() const {
  // Draws until a value is nonzero and not already in use; with 64-bit random values a retry is
  // rare.
  for (;;) {
    if (randomPool_.empty()) {
      randomPool_.resize(kRandomBatch);
      const std::size_t bytes = randomPool_.size() * sizeof(std::uint64_t);
      auto* at = reinterpret_cast<char*>(randomPool_.data());
      std::size_t got = 0;
      // getrandom may return fewer bytes than asked, so the loop keeps filling, and EINTR simply
      // retries.
      while (got < bytes) {
        const ssize_t n = getrandom(at + got, bytes - got, 0);
        if (n > 0) {
          got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
          // No system randomness (a very old kernel): the standard library's source.
          std::random_device device;
          // Each 64-bit value is built from two 32-bit draws.
          for (auto& v : randomPool_) v = (std::uint64_t{device()} << 32) ^ device();
          break;
        }
      }
    }
    const std::uint64_t oid = randomPool_.back();
    randomPool_.pop_back();
    if (oid != 0 && !byOid_.count(oid)) return oid;
  }
}

ExportTable::~ExportTable() { clear(); }

std::uint64_t ExportTable::addRef(IUnknown* object) {
  IUnknown* identity = nullptr;
  // Asking for IUnknown gives the object's identity, so different interface pointers of one object
  // map to one id; the reference this returns becomes the table's.
  if (FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity))) || !identity)
    return 0;
  if (const auto it = byIdentity_.find(identity); it != byIdentity_.end()) {
    identity->Release();  // the table holds its reference already
    byOid_[it->second].refs++;
    return it->second;
  }
  const std::uint64_t oid = freshOid();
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
  // count may exceed refs: with refs 2 and count 5, the entry is removed just as it would be with
  // count 2.
  if (it->second.refs > count) {
    it->second.refs -= count;
    return;
  }
  IUnknown* identity = it->second.identity;
  // Both maps are updated before Release, since the object's destruction may call back into this
  // table.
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
  // Identities are collected and both maps emptied first, so releases that reenter the table find
  // it empty rather than mid-iteration.
  for (auto& [oid, e] : byOid_) held.push_back(e.identity);
  byOid_.clear();
  byIdentity_.clear();
  for (IUnknown* p : held) p->Release();
}

}  // namespace automation
