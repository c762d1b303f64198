// The registry entries of the server: its application identity, its class with the
// program identifiers, and its type library.
#pragma once

#include <string>

#include "platform/automation/hresult.h"

namespace karvo {

// Writes the application-identity entries, then the class entries and the type library,
// naming modulePath as the server. The result is that of the class and type library.
HRESULT registerServer(const std::string& modulePath);
// Removes what registerServer wrote, keeping the parent keys AppID and CLSID.
HRESULT unregisterServer(const std::string& modulePath);

}  // namespace karvo
