// Handing memory the process no longer uses back to the system, for a server that
// lingers idle between clients.
#pragma once

namespace ktsys {

// Returns the free memory of the heap to the system where the C library can; harmless
// (and cheap) where it cannot.
void returnFreeMemory();

}  // namespace ktsys
