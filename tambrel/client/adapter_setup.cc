/*
 * Keeps the adapter calls that succeeded so that replay() can bring a fresh adapter to the same
 * state. The setters overwrite or append into ordered members. exited() clears only the
 * started-systems state. replay() reissues everything in run order and stops at the first failure.
 */
#include "tambrel/client/adapter_setup.h"

#include <algorithm>

namespace tambrel::client {

void AdapterSetup::loadPointSet(const automation::Bstr& loadPoint) {
  loadPointSet_ = true;
  loadPoint_ = loadPoint;
}

void AdapterSetup::startFileSet(std::int32_t cadSystemId, const automation::Bstr& startFile) {
  // A linear search replaces the file of a known CAD system but keeps its first-set position in
  // the replay order.
  for (auto& [id, file] : startFiles_) {
    if (id == cadSystemId) {
      file = startFile;
      return;
    }
  }
  startFiles_.emplace_back(cadSystemId, startFile);
}

void AdapterSetup::cadSystemsInitialized() { cadSystemsInitialized_ = true; }

void AdapterSetup::cadSystemInitialized(std::int32_t cadSystemId) {
  // Duplicates are ignored, so a system started twice is replayed once, in its first position.
  if (std::find(cadSystemsStarted_.begin(), cadSystemsStarted_.end(), cadSystemId) == cadSystemsStarted_.end())
    cadSystemsStarted_.push_back(cadSystemId);
}

void AdapterSetup::exited() {
  cadSystemsInitialized_ = false;
  cadSystemsStarted_.clear();
}

HRESULT AdapterSetup::replay(IGenericCADAdapter& adapter) const {
  HRESULT hr = S_OK;
  // hr is assigned inside each condition so that the failing call's own HRESULT is what returns.
  if (loadPointSet_ && FAILED(hr = adapter.SetLoadPoint(loadPoint_.get()))) return hr;
  for (const auto& [id, file] : startFiles_)
    if (FAILED(hr = adapter.SetStartFile(id, file.get()))) return hr;
  if (cadSystemsInitialized_ && FAILED(hr = adapter.InitCADSystems())) return hr;
  for (std::int32_t id : cadSystemsStarted_)
    if (FAILED(hr = adapter.InitCADSystem(id))) return hr;
  return S_OK;
}

}  // namespace tambrel::client
