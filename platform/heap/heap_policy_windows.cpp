#include "heap_policy.h"

namespace velto::heap {

// The Windows heap serves large blocks straight from VirtualAlloc, released when freed, and
// decommits the free pages of its segments by itself: there is nothing to hand back.
void releaseFreed() {}

} // namespace velto::heap
