// The objects of this process that other processes hold references to. Each exported
// object has a stable object id while it is exported; the table keeps one local reference
// on it for as long as any remote reference or call hold exists. Object ids are random,
// so that a peer can reach only the objects whose references it was handed.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/automation/unknown.h"

namespace automation {

class ExportTable {
 public:
  ExportTable() = default;
  ExportTable(const ExportTable&) = delete;
  ExportTable& operator=(const ExportTable&) = delete;
  ~ExportTable();

  // Counts one more reference on the object (found by its IUnknown identity) and
  // returns its id, exporting it first when needed.
  std::uint64_t addRef(IUnknown* object);
  // Counts one more reference on an exported object; false for an unknown id.
  bool addRef(std::uint64_t oid);
  // Drops count references; the object is released when none are left.
  void release(std::uint64_t oid, std::uint32_t count);
  // The identity of an exported object, not AddRef'd; null for an unknown id.
  IUnknown* find(std::uint64_t oid) const;
  std::size_t size() const { return byOid_.size(); }
  // Releases every exported object (the apartment is closing).
  void clear();

 private:
  struct Entry {
    IUnknown* identity;
    std::uint64_t refs;
  };
  std::unordered_map<std::uint64_t, Entry> byOid_;
  std::unordered_map<IUnknown*, std::uint64_t> byIdentity_;
  std::uint64_t freshOid() const;

  // Random bits drawn from the system in batches, for object ids.
  mutable std::vector<std::uint64_t> randomPool_;
};

}  // namespace automation
