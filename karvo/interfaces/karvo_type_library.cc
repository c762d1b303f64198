/*
 * Builds the description of KARVOLib, version 1.0: its name, identifier, help string, the six
 * interfaces it declares, and PROEAdapter as its one class together with the two interfaces that
 * class implements.
 */
#include "karvo/interfaces/karvo_type_library.h"

#include "karvo/interfaces/class_ids.h"
#include "karvo/interfaces/cad_adapter.h"
#include "karvo/interfaces/watchdog_client.h"

namespace karvo {

const automation::TypeLibrary& karvoTypeLibrary() {
  static const automation::TypeLibrary library{
      "KARVOLib",
      LIBID_KARVOLib,
      1,
      0,
      "Karvo 1.0 Type Library",
      {ISpecificCADAdapter::iid, ICoCADMember::iid, ICoAttributeList::iid, ICoCADMemberList::iid,
       IWatchdogClient::iid, ISarnelProcessWatchdog::iid},
      {{"PROEAdapter", CLSID_PROEAdapter, "PROEAdapter Class", {ISpecificCADAdapter::iid, IWatchdogClient::iid}}},
      {},
  };
  return library;
}

}  // namespace karvo
