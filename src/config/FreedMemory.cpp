/*
 * Asks glibc's allocator to hand freed heap memory back to the system; on other C libraries it
 * does nothing.
 */
#include "config/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace gateway {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace gateway
