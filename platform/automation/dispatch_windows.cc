// Late-bound calls on the platform's COM: Invoke finds the method by its DISPID in the
// interface's declaration and lets that method's invoker read the variants.
#include "platform/automation/dispatch.h"
#include "platform/automation/interface_info.h"

namespace automation {

HRESULT invokeMethod(const IID& iid, void* itf, DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* exception, UINT* argumentError) {
  // Every operation is a method returning only its HRESULT: no properties to get or put.
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  const InterfaceEntry* entry = findInterface(iid);
  const InvokeFunction invoker = entry && member > 0 ? entry->findInvoker(static_cast<std::uint32_t>(member)) : nullptr;
  if (!invoker) return DISP_E_MEMBERNOTFOUND;
  if (result) VariantInit(result);
  return invoker(itf, params, exception, argumentError);
}

}  // namespace automation
