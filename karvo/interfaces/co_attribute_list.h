// ICoAttributeList: an ordered list of (name, value, type) triples, indexed from 0.
#pragma once

#include "platform/automation/interface.h"

// Each number is the DISPID and fixes the slot at the number plus 6, so Append (4) sits in slot
// 10. GetValueAt's parameters resolve to 0, 1 and 2 by position.
#define KARVO_ICOATTRIBUTELIST_METHODS(M)                                               \
  M(1, Size, "method Size", (LONG*, Size))                                              \
  M(2, GetNameAt, "method GetNameAt", (LONG, index), (BSTR*, name))                     \
  M(3, GetValueAt, "method GetValueAt", (LONG, index), (BSTR*, value), (LONG*, type))   \
  M(4, Append, "method Append", (BSTR, name), (BSTR, value), (LONG, type))

// IDispatch as the base lets clients also reach these operations by name.
AUTOMATION_INTERFACE(ICoAttributeList, IDispatch, "2871B5B5-B5CE-4FB7-98B2-C35B186C6494",
                     "ICoAttributeList Interface", KARVO_ICOATTRIBUTELIST_METHODS)
