// IDispatch of a dual interface on the platform's COM: names resolve to DISPIDs from
// the interface's declaration, and Invoke calls the method with that DISPID, so that
// script clients (late binding) reach the same methods that vtable clients call by slot.
// Out values may come by reference as the declared type or as a variant (scripts pass
// their variables as VT_BYREF | VT_VARIANT).
#pragma once

namespace automation {

// Runs method `member` of the object itf, which offers the interface iid.
HRESULT invokeMethod(const IID& iid, void* itf, DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* exception, UINT* argumentError);

template <class I>
class DispatchImpl<I, true> : public I {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override {
    if (typeInfo) *typeInfo = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return idsOfNames(iidOf<I>(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argumentError) override {
    return invokeMethod(iidOf<I>(), static_cast<I*>(this), member, flags, params, result, exception, argumentError);
  }
};

}  // namespace automation
