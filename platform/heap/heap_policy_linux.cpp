#include "heap_policy.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velto::heap {

void releaseFreed()
{
#if defined(__GLIBC__)
    // glibc gives back on its own only the free top of its heap beyond a threshold, and raises
    // that threshold with every large block freed; the rest stays resident until trimmed.
    malloc_trim(0);
#endif
}

} // namespace velto::heap
