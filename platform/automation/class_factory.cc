#include "platform/automation/class_factory.h"

namespace automation {

// Clears the out pointer before delegating to the creator, and LockServer passes the lock on as a
// bool.
HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return create_(outer, riid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (onLock_) onLock_(lock != 0);
  return S_OK;
}

}  // namespace automation
