// The attribute list: (name, value, type) triples in the order they were appended.
#pragma once

#include <vector>

#include "karvo/interfaces/co_attribute_list.h"
#include "karvo/interfaces/objects/live_objects.h"
#include "platform/automation/object.h"

namespace karvo::objects {

class CoAttributeList final : public automation::Implements<ICoAttributeList> {
 public:
  HRESULT Size(LONG* size) override;
  HRESULT GetNameAt(LONG index, BSTR* name) override;
  HRESULT GetValueAt(LONG index, BSTR* value, LONG* type) override;
  HRESULT Append(BSTR name, BSTR value, LONG type) override;

 private:
  struct Entry {
    automation::Bstr name, value;
    LONG type;
  };
  const Entry* at(LONG index) const;

  std::vector<Entry> entries_;
  LiveObject live_;
};

}  // namespace karvo::objects
