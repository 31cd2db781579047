#include "heap_policy.h"

#include <QTest>

#include <cstdlib>
#include <cstring>
#include <vector>

// The sanitizers bring their own allocator.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define VELTO_GLIBC_MALLOC 1
#include <sys/mman.h>
#include <unistd.h>
#endif

class TestHeapPolicy : public QObject {
    Q_OBJECT
private slots:
    void freedPagesInsideTheHeapGoBack();
};

namespace {

#if defined(VELTO_GLIBC_MALLOC)
// How many of the whole pages inside [begin, begin + size) are resident.
int residentPages(const char *begin, std::size_t size)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(begin) + size) / page * page;
    if (last <= first)
        return 0;
    std::vector<unsigned char> state((last - first) / page);
    if (mincore(reinterpret_cast<void *>(first), last - first, state.data()) != 0)
        return -1;
    int resident = 0;
    for (const unsigned char s : state)
        resident += s & 1;
    return resident;
}
#endif

} // namespace

void TestHeapPolicy::freedPagesInsideTheHeapGoBack()
{
#if defined(VELTO_GLIBC_MALLOC)
    // Blocks below the mapping threshold, from the main heap; every other one freed, so that
    // the holes lie between blocks in use, where the heap's own trimming never reaches.
    constexpr std::size_t size = 64 * 1024;
    constexpr int count = 64;
    std::vector<char *> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back(static_cast<char *>(std::malloc(size)));
        QVERIFY(blocks.back());
        std::memset(blocks.back(), 0x5a, size);
    }
    for (int i = 0; i < count; i += 2)
        std::free(blocks[static_cast<std::size_t>(i)]);
    // Freed but still resident: the allocator keeps them.
    QVERIFY(residentPages(blocks[2], size) > 0);

    velto::heap::releaseFreed();

    for (int i = 2; i < count - 2; i += 2)
        QCOMPARE(residentPages(blocks[static_cast<std::size_t>(i)] + 4096, size - 8192), 0);
    for (int i = 1; i < count; i += 2) {
        QCOMPARE(blocks[static_cast<std::size_t>(i)][0], char(0x5a));
        QCOMPARE(blocks[static_cast<std::size_t>(i)][size - 1], char(0x5a));
        std::free(blocks[static_cast<std::size_t>(i)]);
    }
#else
    QSKIP("glibc's own allocator only");
#endif
}

QTEST_GUILESS_MAIN(TestHeapPolicy)
#include "test_heap_policy.moc"
