/*
 * Enters the single-threaded apartment and asks the current apartment for the caller's process,
 * giving 0 when no apartment is active.
 */
#include "platform/automation/call_context.h"

#include "platform/automation/activation.h"
#include "platform/automation/apartment.h"

namespace automation {

HRESULT enterCallerAwareApartment() { return CoInitialize(nullptr); }

int callerProcessId() {
  const Apartment* apartment = Apartment::current();
  return apartment ? apartment->callerProcessId() : 0;
}

}  // namespace automation
