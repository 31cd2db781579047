#pragma once

#include <cstddef>

namespace velto {

// Asks the system to back the untouched block [data, data + size) with large (2 MiB) pages where
// it can. On the virtual machines we measured, the first touch of each 4 KiB page costs 6 to
// 30 µs, more than writing the page, so a text of megabytes made once (a connect's server list)
// pays most of its time in page faults; a 2 MiB page costs about a tenth of that per byte.
// Only a hint: the block's content and lifetime do not change. Parts of the block outside whole,
// aligned large pages are left as they are; where the system has no such hint, nothing happens.
void preferLargePages(void *data, std::size_t size);

} // namespace velto
