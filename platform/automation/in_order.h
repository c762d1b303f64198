// Runs calls that each return an HRESULT, in order, stopping at the first failure,
// whose result it returns.
#pragma once

#include "platform/automation/hresult.h"

namespace automation {

template <class... Calls>
HRESULT inOrder(Calls&&... calls) {
  HRESULT hr = S_OK;
  ((hr = SUCCEEDED(hr) ? calls() : hr), ...);
  return hr;
}

}  // namespace automation
