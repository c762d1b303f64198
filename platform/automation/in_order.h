// Runs calls that each return an HRESULT, in order.
#pragma once

#include "platform/automation/hresult.h"

namespace automation {

// Stops at the first failure, whose result it returns.
template <class... Calls>
HRESULT inOrder(Calls&&... calls) {
  HRESULT hr = S_OK;
  ((hr = SUCCEEDED(hr) ? calls() : hr), ...);
  return hr;
}

// Runs every call, also after a failure, and returns the first failure (S_OK when none).
template <class... Calls>
HRESULT everyInOrder(Calls&&... calls) {
  HRESULT first = S_OK;
  auto run = [&first](auto& call) {
    const HRESULT hr = call();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  };
  (run(calls), ...);
  return first;
}

}  // namespace automation
