// Type libraries on the platform's COM: registered from the module's own TYPELIB
// resource, which the build compiles from the description's IDL.
#include <string>

#include "platform/automation/typelib.h"
#include "platform/automation/windows/com_headers.h"

namespace automation {

namespace {
std::wstring wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}
}  // namespace

HRESULT RegisterTypeLib(RegistryStore&, const TypeLibrary& library, const std::string& modulePath) {
  for (const IID& iid : library.interfaces)
    if (!findInterface(iid)) return TYPE_E_ELEMENTNOTFOUND;
  ITypeLib* loaded = nullptr;
  const HRESULT hr = LoadTypeLibEx(wide(modulePath).c_str(), REGKIND_REGISTER, &loaded);
  if (loaded) loaded->Release();
  return hr;
}

HRESULT UnRegisterTypeLib(RegistryStore&, const TypeLibrary& library) {
  BSTR registered = nullptr;
  if (FAILED(QueryPathOfRegTypeLib(library.libid, library.major, library.minor, LOCALE_NEUTRAL, &registered)))
    return S_OK;  // nothing left to remove
  SysFreeString(registered);
  return ::UnRegisterTypeLib(library.libid, library.major, library.minor, LOCALE_NEUTRAL, SYS_WIN64);
}

}  // namespace automation
