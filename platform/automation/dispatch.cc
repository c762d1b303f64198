/*
 * Resolves IDispatch names to DISPIDs by matching them, ignoring ASCII case, against the method
 * and parameter names of a registered interface description.
 */
#include "platform/automation/dispatch.h"

#include <cctype>
#include <string>

namespace automation {

namespace {
// Compares case-insensitively within ASCII only: any wide character above 127 fails, and both
// strings must end together, so "Run" matches "run" but not "runner".
bool sameName(const OLECHAR* wide, const std::string& narrow) {
  std::size_t i = 0;
  for (; wide[i] && i < narrow.size(); ++i)
    if (wide[i] > 127 || std::tolower(static_cast<int>(wide[i])) != std::tolower(static_cast<unsigned char>(narrow[i])))
      return false;
  return !wide[i] && i == narrow.size();
}
}  // namespace

HRESULT idsOfNames(const IID& iid, OLECHAR** names, UINT count, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  const InterfaceEntry* entry = findInterface(iid);
  if (!entry || count == 0) return DISP_E_UNKNOWNNAME;
  HRESULT hr = S_OK;
  // Every id starts at -1, so a parameter that matches nothing stays negative and is caught below.
  for (UINT i = 0; i < count; ++i) ids[i] = -1;
  // The first name is the method, the rest its parameters (their positions).
  for (const auto& m : entry->info.methods) {
    if (!names[0] || !sameName(names[0], m.name)) continue;
    // The method's DISPID is its method number, and parameter ids are zero-based positions: names
    // {"Open", "mode"}, with mode the second parameter, give {number, 1}.
    ids[0] = static_cast<DISPID>(m.number);
    for (UINT i = 1; i < count; ++i) {
      for (std::size_t p = 0; p < m.params.size(); ++p)
        if (names[i] && sameName(names[i], m.params[p].name)) ids[i] = static_cast<DISPID>(p);
      if (ids[i] < 0) hr = DISP_E_UNKNOWNNAME;
    }
    // Only the first matching method is used. One unknown parameter makes the result
    // DISP_E_UNKNOWNNAME, while the ids that were found stay filled in.
    return hr;
  }
  return DISP_E_UNKNOWNNAME;
}

}  // namespace automation
