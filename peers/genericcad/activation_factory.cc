// The specific adapter and the watchdog, from their local servers.
#include "peers/genericcad/adapter_factory.h"
#include "peers/watchdog/watchdog_class.h"
#include "platform/automation/activation.h"

namespace genericcad {
namespace {

class ActivationFactory final : public SpecificAdapterFactory {
 public:
  HRESULT createAdapter(automation::ComPtr<ISpecificCADAdapter>& adapter) override {
    // Resolved on every creation, so that a re-registered adapter is found.
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(automation::oleText(kSpecificAdapterProgId), &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, ISpecificCADAdapter::iid, adapter.putVoid());
  }

  HRESULT createWatchdog(automation::ComPtr<ISarnelProcessWatchdog>& watchdog) override {
    return CoCreateInstance(watchdog::CLSID_SarnelProcessWatchdog, nullptr, CLSCTX_LOCAL_SERVER,
                            ISarnelProcessWatchdog::iid, watchdog.putVoid());
  }
};

}  // namespace

SpecificAdapterFactory& SpecificAdapterFactory::activation() {
  static ActivationFactory factory;
  return factory;
}

}  // namespace genericcad
