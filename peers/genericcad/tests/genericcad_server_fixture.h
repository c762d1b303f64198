// The generic adapter across real processes: a client creates it from genericcad, gives
// it the settings and starts CAD system 7, which brings up karvo (with a watchdog from
// the watchdog server) and, through karvo, the CAD stand-in. Built on karvo's own
// installation fixture: the start script, the loadpoint, the models, the settings file
// and the watchdog's record, all in a temporary directory and a private registry and
// runtime directory. Ending a test ends every server and CAD process it started.
#pragma once

#include <string>

#include "karvo/interfaces/generic_cad_adapter.h"
#include "karvo/tests/karvo_server_fixture.h"

namespace genericcad::testing {

// True for the answers of a call whose server process has gone.
bool isServerGone(HRESULT hr);

class GenericCadServerTest : public karvo::testing::KarvoServerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A generic adapter from genericcad (started when none runs).
  void connectGeneric();
  // connectGeneric, then the loadpoint, the start file of CAD system 7 and its start.
  void startGeneric();
  // Opens a model of the models directory through the generic adapter into a new member.
  automation::ComPtr<ICoCADMember> openThroughGeneric(const std::string& file, HRESULT expected = S_OK);

  // The process id of the running genericcad; 0 when none runs.
  ktsys::ProcessId genericPid() const;
  // The process ids of the karvo processes the watchdog's record shows registering, in
  // order.
  std::vector<ktsys::ProcessId> registeredAdapters() const;

  automation::ComPtr<IGenericCADAdapter> generic_;
};

}  // namespace genericcad::testing
