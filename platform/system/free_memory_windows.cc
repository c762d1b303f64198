/*
 * Calls _heapmin, which returns unused heap memory to the system.
 */
#include "platform/system/free_memory.h"

#include <malloc.h>

namespace ktsys {

void returnFreeMemory() { _heapmin(); }

}  // namespace ktsys
