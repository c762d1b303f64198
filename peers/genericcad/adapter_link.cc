#include "peers/genericcad/adapter_link.h"

#include "karvo/interfaces/watchdog_client.h"

namespace genericcad {
namespace {

// A copy that keeps a null text null and an empty one empty, as the caller gave it.
// E_OUTOFMEMORY, and copy untouched, when it cannot be made.
HRESULT copyInto(BSTR text, automation::Bstr& copy) {
  automation::Bstr made = automation::Bstr::copyOf(text);
  if (text && made.isNull()) return E_OUTOFMEMORY;
  copy = std::move(made);
  return S_OK;
}

}  // namespace

bool serverHasGone(HRESULT hr) { return hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE; }

HRESULT SpecificAdapterLink::setLoadPoint(BSTR loadpoint) { return copyInto(loadpoint, loadPoint_); }

HRESULT SpecificAdapterLink::setStartFile(BSTR startfile) {
  if (const HRESULT hr = copyInto(startfile, startFile_); FAILED(hr)) return hr;
  if (state_ != State::kReady) return S_OK;  // a later start hands it over
  return forward([this](ISpecificCADAdapter& adapter) { return adapter.SetStartFile(startFile_.get()); });
}

HRESULT SpecificAdapterLink::start() {
  state_ = State::kIdle;
  adapter_.reset();
  automation::ComPtr<ISpecificCADAdapter> adapter;
  const HRESULT hr = startAdapter(adapter);
  if (FAILED(hr)) return hr;
  adapter_ = std::move(adapter);
  state_ = State::kReady;
  return S_OK;
}

HRESULT SpecificAdapterLink::call(const Operation& operation) {
  if (state_ == State::kIdle) return kNotStarted;
  if (state_ == State::kLost) {
    automation::ComPtr<ISpecificCADAdapter> adapter;
    const HRESULT hr = startAdapter(adapter);
    if (FAILED(hr)) return hr;
    // A call that ran while this one started may have ended everything (Exit).
    if (state_ != State::kLost) return state_ == State::kIdle ? kNotStarted : forward(operation);
    adapter_ = std::move(adapter);
    state_ = State::kReady;
  }
  return forward(operation);
}

HRESULT SpecificAdapterLink::exit() {
  if (state_ == State::kIdle) return kNotStarted;
  automation::ComPtr<ISpecificCADAdapter> adapter = std::move(adapter_);
  const bool wasReady = state_ == State::kReady;
  state_ = State::kIdle;
  if (!wasReady) return S_OK;
  const HRESULT hr = adapter->Exit();
  return serverHasGone(hr) ? S_OK : hr;
}

HRESULT SpecificAdapterLink::startAdapter(automation::ComPtr<ISpecificCADAdapter>& adapter) {
  automation::ComPtr<ISpecificCADAdapter> created;
  HRESULT hr = factory_.createAdapter(created);
  if (FAILED(hr)) return hr;
  if (!created) return E_UNEXPECTED;
  automation::ComPtr<ISarnelProcessWatchdog> watchdog;
  hr = factory_.createWatchdog(watchdog);
  if (FAILED(hr)) return hr;
  if (!watchdog) return E_UNEXPECTED;
  automation::ComPtr<IWatchdogClient> client;
  hr = created->QueryInterface(IWatchdogClient::iid, client.putVoid());
  if (FAILED(hr)) return hr;
  // The adapter keeps its own reference to the watchdog; ours goes with this call.
  if (FAILED(hr = client->SetWatchdog(watchdog.get()))) return hr;
  if (FAILED(hr = created->SetStartFile(startFile_.get()))) return hr;
  if (FAILED(hr = created->Init(loadPoint_.get()))) return hr;
  adapter = std::move(created);
  return S_OK;
}

HRESULT SpecificAdapterLink::forward(const Operation& operation) {
  // Our own reference: a call that runs while this one waits may replace adapter_.
  const automation::ComPtr<ISpecificCADAdapter> adapter = adapter_;
  if (!adapter) return kNotStarted;
  const HRESULT hr = operation(*adapter.get());
  if (serverHasGone(hr) && state_ == State::kReady && adapter_.get() == adapter.get()) {
    adapter_.reset();
    state_ = State::kLost;
  }
  return hr;
}

}  // namespace genericcad
