/*
 * On glibc, malloc_trim(0) hands free heap memory back; elsewhere nothing happens.
 */
#include "platform/system/free_memory.h"

#include <malloc.h>

namespace ktsys {

void returnFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace ktsys
