// The generic adapter's hold on the specific adapter of its CAD system: what it needs
// to start one (loadpoint, start file), the adapter while it lives, and its recovery.
//
// States: idle (no InitCADSystem yet, or after Exit), ready (an adapter started), lost
// (the adapter's process died under a call). A call in the lost state first starts a
// new adapter exactly as start() does, then goes to it; so the call that met the dead
// process fails, and the next one finds a fresh adapter and CAD session.
//
// Lives on the apartment thread. A forwarded call pumps the apartment while it waits,
// so another call may run meanwhile; every call works on its own reference to the
// adapter, and only the call that met the dead adapter, while it is still the current
// one, marks it lost.
#pragma once

#include <functional>

#include "karvo/interfaces/cad_adapter.h"
#include "peers/genericcad/adapter_factory.h"
#include "platform/automation/bstr.h"

namespace genericcad {

// What a call answers before InitCADSystem has started an adapter: "not initialised",
// which no answer of the specific adapter itself can be mistaken for.
inline constexpr HRESULT kNotStarted = CO_E_NOTINITIALIZED;

// True for the answers of a call whose server process has gone.
bool serverHasGone(HRESULT hr);

class SpecificAdapterLink {
 public:
  using Operation = std::function<HRESULT(ISpecificCADAdapter& adapter)>;

  // REQUIRES: factory outlives the link.
  explicit SpecificAdapterLink(SpecificAdapterFactory& factory) : factory_(factory) {}
  SpecificAdapterLink(const SpecificAdapterLink&) = delete;
  SpecificAdapterLink& operator=(const SpecificAdapterLink&) = delete;

  // Keeps a copy, handed to Init by every later start. S_OK, or E_OUTOFMEMORY with the
  // one kept before left in place.
  HRESULT setLoadPoint(BSTR loadpoint);
  // Keeps a copy, handed to SetStartFile by every later start, and hands it to a ready
  // adapter at once. S_OK, E_OUTOFMEMORY as above, or the ready adapter's answer.
  HRESULT setStartFile(BSTR startfile);

  // Drops any adapter and starts a new one: creates it and a watchdog, hands it the
  // watchdog (IWatchdogClient::SetWatchdog), the start file (SetStartFile) and the
  // loadpoint (Init). S_OK and ready; or the failing step's result and idle.
  HRESULT start();
  // Runs operation on the adapter, first starting a new one when it was lost. Answers
  // kNotStarted when idle, the failing step's result when the new start fails (still
  // lost then), else the operation's answer; an answer saying the adapter's process has
  // gone leaves the link lost.
  HRESULT call(const Operation& operation);
  // Asks the adapter to end its CAD system and its process, and forgets it: idle
  // afterwards. The adapter's process ends under the call, so an answer saying it has
  // gone is success; with the adapter already lost there is nothing left to end (S_OK).
  // kNotStarted when idle.
  HRESULT exit();

 private:
  enum class State { kIdle, kReady, kLost };

  HRESULT startAdapter(automation::ComPtr<ISpecificCADAdapter>& adapter);
  HRESULT forward(const Operation& operation);

  SpecificAdapterFactory& factory_;
  automation::Bstr loadPoint_;
  automation::Bstr startFile_;
  State state_ = State::kIdle;
  automation::ComPtr<ISpecificCADAdapter> adapter_;  // set in the ready state only
};

}  // namespace genericcad
