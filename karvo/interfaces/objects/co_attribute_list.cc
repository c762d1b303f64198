/*
 * Serves indexed reads of the attribute entries and appends new entries at the end. Every indexed
 * read resolves its index through at(), so an out-of-range index yields E_INVALIDARG after the
 * outputs have been cleared.
 */
#include "karvo/interfaces/objects/co_attribute_list.h"

namespace karvo::objects {

// Rejects negative indexes and any index at or past the size: with 3 entries, -1 and 3 both give
// null.
const CoAttributeList::Entry* CoAttributeList::at(LONG index) const {
  return index >= 0 && static_cast<std::size_t>(index) < entries_.size() ? &entries_[index] : nullptr;
}

HRESULT CoAttributeList::Size(LONG* size) {
  if (!size) return E_POINTER;
  *size = static_cast<LONG>(entries_.size());
  return S_OK;
}

HRESULT CoAttributeList::GetNameAt(LONG index, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  const Entry* e = at(index);
  if (!e) return E_INVALIDARG;
  *name = automation::Bstr(e->name).release();
  return S_OK;
}

HRESULT CoAttributeList::GetValueAt(LONG index, BSTR* value, LONG* type) {
  if (!value || !type) return E_POINTER;
  *value = nullptr;
  *type = 0;
  const Entry* e = at(index);
  if (!e) return E_INVALIDARG;
  *value = automation::Bstr(e->value).release();
  *type = e->type;
  return S_OK;
}

// Duplicate names are kept as separate entries.
HRESULT CoAttributeList::Append(BSTR name, BSTR value, LONG type) {
  entries_.push_back(Entry{automation::Bstr::copyOf(name), automation::Bstr::copyOf(value), type});
  return S_OK;
}

}  // namespace karvo::objects
