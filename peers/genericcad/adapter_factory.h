// Where the generic adapter gets the objects it works with: the specific adapter of the
// CAD system it serves, and a process watchdog to hand to that adapter. One
// implementation goes through activation (activation_factory.cc); tests give their own.
#pragma once

#include "karvo/interfaces/cad_adapter.h"
#include "karvo/interfaces/process_watchdog.h"
#include "platform/automation/unknown.h"

namespace genericcad {

// The program identifier under which the specific adapter of CAD system 7 is registered.
inline constexpr const char16_t* kSpecificAdapterProgId = u"SpecificCADAdapter.ProEngineer";

class SpecificAdapterFactory {
 public:
  SpecificAdapterFactory() = default;
  SpecificAdapterFactory(const SpecificAdapterFactory&) = delete;
  SpecificAdapterFactory& operator=(const SpecificAdapterFactory&) = delete;
  virtual ~SpecificAdapterFactory() = default;

  // Through activation: the class kSpecificAdapterProgId names, and the watchdog class
  // of peers/watchdog, each from its local server. REQUIRES: the caller's thread is in
  // an apartment.
  static SpecificAdapterFactory& activation();

  // A new specific adapter object. On failure the result of the step that failed, and
  // adapter stays empty.
  virtual HRESULT createAdapter(automation::ComPtr<ISpecificCADAdapter>& adapter) = 0;
  // A new watchdog object. On failure its result, and watchdog stays empty.
  virtual HRESULT createWatchdog(automation::ComPtr<ISarnelProcessWatchdog>& watchdog) = 0;
};

}  // namespace genericcad
