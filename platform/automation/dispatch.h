// The IDispatch slots of a dual interface, for objects and proxies alike. Names resolve
// to DISPIDs from the interface's declaration; late-bound Invoke is not offered, since
// every caller binds by slot.
#pragma once

#include <type_traits>

#include "platform/automation/interface_info.h"
#include "platform/automation/unknown.h"

namespace automation {

// Fills ids for names from the registered description of iid.
HRESULT idsOfNames(const IID& iid, OLECHAR** names, UINT count, DISPID* ids);

template <class I, bool Dual = kIsDual<I>>
class DispatchImpl : public I {};

}  // namespace automation

#if defined(_WIN32)
#include "platform/automation/windows/dispatch_windows.h"
#else
namespace automation {

template <class I>
class DispatchImpl<I, true> : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, void** typeInfo) override {
    if (typeInfo) *typeInfo = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetIDsOfNames(REFIID, OLECHAR** names, UINT count, LCID, DISPID* ids) override {
    return idsOfNames(I::iid, names, count, ids);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, void*, void*, void*, UINT*) override { return E_NOTIMPL; }
};

}  // namespace automation
#endif
