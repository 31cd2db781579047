#include "heap_policy.h"

namespace velto::heap {

// Other systems keep their allocator's own policy.
void releaseFreed() {}

} // namespace velto::heap
