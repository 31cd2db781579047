#include "large_pages.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace velto {

void preferLargePages(void *data, std::size_t size)
{
#ifdef __linux__
    // Transparent huge pages, where the system lets a program ask for them ("madvise" mode, the
    // default of most distributions); a failed hint changes nothing.
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kLargePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    // Windows gives large pages only to programs holding a privilege users rarely have.
    (void)data;
    (void)size;
#endif
}

} // namespace velto
