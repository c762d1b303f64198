// What a run has set up on the generic CAD adapter: the loadpoint, the start files and
// the CAD systems it started. The adapter keeps these in its server process; when that
// process dies, a new adapter is brought to the same state from this record.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "karvo/interfaces/generic_cad_adapter.h"
#include "platform/automation/bstr.h"

namespace tambrel::client {

class AdapterSetup {
 public:
  AdapterSetup() = default;
  AdapterSetup(const AdapterSetup&) = delete;
  AdapterSetup& operator=(const AdapterSetup&) = delete;

  // Each records a call the adapter accepted; a later call of the same kind (for the same
  // CAD system) replaces the earlier one. Texts are kept as given, a null one as null.
  void loadPointSet(const automation::Bstr& loadPoint);
  void startFileSet(std::int32_t cadSystemId, const automation::Bstr& startFile);
  void cadSystemsInitialized();
  void cadSystemInitialized(std::int32_t cadSystemId);
  // The adapter ended its CAD systems: a new adapter is given the texts, but starts none.
  void exited();

  // Repeats the recorded calls on a new adapter in the order a run makes them: the
  // loadpoint, the start files, InitCADSystems, then each CAD system started. Returns the
  // first failing call's HRESULT, or S_OK.
  HRESULT replay(IGenericCADAdapter& adapter) const;

 private:
  bool loadPointSet_ = false;
  automation::Bstr loadPoint_;
  std::vector<std::pair<std::int32_t, automation::Bstr>> startFiles_;  // in the order first set
  bool cadSystemsInitialized_ = false;
  std::vector<std::int32_t> cadSystemsStarted_;  // in the order first started
};

}  // namespace tambrel::client
