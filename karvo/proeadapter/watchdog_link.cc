#include "karvo/proeadapter/watchdog_link.h"

#include "karvo/interfaces/class_ids.h"
#include "karvo/proeadapter/adapter_text.h"
#include "platform/automation/activation.h"

namespace karvo {
namespace {

constexpr const char* kCadChildName = "xtop.exe";

// The answers of a call that never reached the watchdog's object: its process has
// gone, or no longer holds the object. Any other answer came from the watchdog itself.
bool unreachable(HRESULT hr) {
  return hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE || hr == CO_E_OBJNOTCONNECTED;
}

HRESULT registerWith(ISarnelProcessWatchdog& watchdog, const std::string& executableName, LONG& processHandle) {
  const automation::Bstr name = wideText(executableName);
  if (FAILED(watchdog.RegisterProcess(name.get(), &processHandle))) return E_FAIL;
  const automation::Bstr child = wideText(kCadChildName);
  return SUCCEEDED(watchdog.RegisterChildProcess(processHandle, child.get())) ? S_OK : E_FAIL;
}

}  // namespace

HRESULT WatchdogLink::set(ISarnelProcessWatchdog* watchdog, const std::string& executableName) {
  watchdog_ = automation::ComPtr<ISarnelProcessWatchdog>(watchdog);
  executableName_ = executableName;
  unguarded_ = false;
  if (!watchdog_) return E_FAIL;
  return registerWith(*watchdog_.get(), executableName_, processHandle_);
}

HRESULT WatchdogLink::replace() {
  automation::ComPtr<ISarnelProcessWatchdog> fresh;
  HRESULT hr = CoCreateInstance(CLSID_SarnelProcessWatchdog, nullptr, CLSCTX_LOCAL_SERVER,
                                ISarnelProcessWatchdog::iid, fresh.putVoid());
  if (FAILED(hr)) return hr;
  if (!fresh) return E_UNEXPECTED;
  LONG processHandle = 0;
  // A watchdog that does not watch this process and its CAD process guards nothing.
  if (FAILED(hr = registerWith(*fresh.get(), executableName_, processHandle))) return hr;
  watchdog_ = std::move(fresh);
  processHandle_ = processHandle;
  return S_OK;
}

WatchdogLink::Frame WatchdogLink::begin(const char* name, LONG limit, Begun& begun) {
  if (!watchdog_) return Frame::kNone;
  const automation::Bstr operationName = wideText(name);
  LONG operation = 0;
  // What the watchdog itself answers is not looked at; only a watchdog that cannot be
  // reached is replaced.
  if (unreachable(watchdog_->BeginOperation(processHandle_, operationName.get(), limit, 0, &operation))) {
    operation = 0;
    unguarded_ = FAILED(replace()) ||
                 unreachable(watchdog_->BeginOperation(processHandle_, operationName.get(), limit, 0, &operation));
    if (unguarded_) return Frame::kUnguarded;
  }
  unguarded_ = false;
  begun = Begun{watchdog_, processHandle_, operation};
  return Frame::kBegun;
}

}  // namespace karvo
