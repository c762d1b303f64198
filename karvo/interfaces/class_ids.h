// Class identifiers of the objects the system creates or serves.
#pragma once

#include "platform/automation/guid.h"

namespace karvo {

// The adapter class that karvo serves (ProgID "SpecificCADAdapter.ProEngineer").
inline constexpr CLSID CLSID_PROEAdapter = automation::guid("21AC1658-2F7A-4490-AF1F-4336F0ED2EC3");

// Member and list objects, served by another local server.
inline constexpr CLSID CLSID_CoCADMember = automation::guid("86540627-54A7-41FA-9A14-6B1118DB7B29");
inline constexpr CLSID CLSID_CoAttributeList = automation::guid("0D11CDA5-5280-4588-A6B2-433D409F1F3C");
inline constexpr CLSID CLSID_CoCADMemberList = automation::guid("2691FEFD-B7CE-415F-B9FA-3FCB796886EA");

// The process watchdog, served by another local server; karvo activates one itself when
// the watchdog its client handed over can no longer be reached.
inline constexpr CLSID CLSID_SarnelProcessWatchdog = automation::guid("62F0129D-BB83-47DC-9264-4F7BE6A0E716");

}  // namespace karvo
