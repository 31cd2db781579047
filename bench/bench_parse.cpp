// Speed and memory of the link parser and the configuration builder on a realistic body.
//
//   bench_parse [--links N] [--rounds R]      measure (default 20000 links, 9 rounds)
//   bench_parse --write-body FILE --vless N  write a Base64 body of N VLESS links and exit
//
// Run pinned to one core: taskset -c 0 bench_parse

#include "config_builder.h"
#include "json_text.h"
#include "sub_parser.h"
#include "link_maker.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

// Heap accounting: bytes held through operator new, counted only while g_counting is set, so
// that timed rounds pay nothing for it. Blocks freed while counting must have been allocated
// while counting: counting is switched on and off only around whole operations.
namespace {
bool g_counting = false;
std::size_t g_heapNow = 0;
std::size_t g_heapPeak = 0;
std::size_t g_allocations = 0;

void *allocate(std::size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (g_counting) {
        ++g_allocations;
        g_heapNow += malloc_usable_size(p);
        g_heapPeak = std::max(g_heapPeak, g_heapNow);
    }
    return p;
}

void release(void *p) noexcept
{
    if (!p)
        return;
    if (g_counting)
        g_heapNow -= std::min(g_heapNow, malloc_usable_size(p));
    std::free(p);
}
} // namespace

void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }

namespace {

using Clock = std::chrono::steady_clock;
using bench::base64;
using bench::makeBody;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of this process: on a busy machine, wall time also counts the waits for the core.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int writeBody(const char *path, std::size_t count)
{
    const std::string body = base64(makeBody(count, true));
    std::FILE *file = std::fopen(path, "wb");
    if (!file || std::fwrite(body.data(), 1, body.size(), file) != body.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "bench_parse: cannot write %s\n", path);
        return 2;
    }
    std::printf("wrote %s: %zu VLESS links, %.2f MB Base64\n", path, count, double(body.size()) / 1e6);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::size_t links = 20000;
    int rounds = 9;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--links" && i + 1 < argc)
            links = std::strtoul(argv[++i], nullptr, 10);
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--write-body" && i + 3 < argc && std::string(argv[i + 2]) == "--vless")
            return writeBody(argv[i + 1], std::strtoul(argv[i + 3], nullptr, 10));
        else {
            std::fprintf(stderr, "usage: bench_parse [--links N] [--rounds R] | --write-body FILE --vless N\n");
            return 2;
        }
    }

    const std::string plain = makeBody(links, false);
    const std::string encoded = base64(plain);
    const std::size_t expected = velto::SubParser::parseBody(plain).size();
    if (expected != links || velto::SubParser::parseBody(encoded).size() != links) {
        std::fprintf(stderr, "bench_parse: %zu of %zu links parsed; the generator or the parser is wrong\n", expected, links);
        return 1;
    }

    // plain and Base64 interleaved, so that drift of the machine touches both alike
    std::vector<double> plainTimes, encodedTimes, buildTimes, encodeTimes, plainCpu, encodedCpu;
    std::size_t documentBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int variant = 0; variant < 2; ++variant) {
            const double cpuStart = cpuSeconds();
            const auto start = Clock::now();
            auto records = velto::SubParser::parseBody(variant == 0 ? plain : encoded);
            const auto end = Clock::now();
            (variant == 0 ? plainCpu : encodedCpu).push_back(cpuSeconds() - cpuStart);
            (variant == 0 ? plainTimes : encodedTimes).push_back(seconds(end - start));
            if (records.size() != links)
                return 1;
            if (variant == 1) {
                const auto t0 = Clock::now();
                const auto document = velto::ConfigBuilder::build(records);
                const auto t1 = Clock::now();
                const std::string text = velto::toCompactJson(document);
                const auto t2 = Clock::now();
                buildTimes.push_back(seconds(t1 - t0));
                encodeTimes.push_back(seconds(t2 - t1));
                documentBytes = text.size();
            }
        }
    }

    // peak heap of each operation, in a separate untimed pass; results are kept alive while
    // measured, as a caller would
    const auto peakOf = [](auto &&operation) {
        g_heapNow = g_heapPeak = g_allocations = 0;
        g_counting = true;
        operation(); // the result, held until the end of this statement, counts towards the peak
        g_counting = false;
        return g_heapPeak;
    };
    const std::size_t plainPeak = peakOf([&] { return velto::SubParser::parseBody(plain); });
    const std::size_t plainAllocations = g_allocations;
    const std::size_t encodedPeak = peakOf([&] { return velto::SubParser::parseBody(encoded); });
    const auto records = velto::SubParser::parseBody(encoded);
    const std::size_t buildPeak = peakOf([&] {
        const auto document = velto::ConfigBuilder::build(records);
        return velto::toCompactJson(document);
    });

    const double plainMb = double(plain.size()) / 1e6, encodedMb = double(encoded.size()) / 1e6;
    const double tp = median(plainTimes), te = median(encodedTimes);
    std::printf("body: %zu links, plain %.2f MB, Base64 %.2f MB; %d rounds, medians\n", links, plainMb, encodedMb, rounds);
    const double cp = median(plainCpu), ce = median(encodedCpu);
    std::printf("parseBody plain : %8.2f ms  %9.0f links/s  %6.1f MB/s  heap peak %.1f MB  (CPU time %.2f ms, %.0f links/s)\n",
                tp * 1e3, double(links) / tp, plainMb / tp, double(plainPeak) / 1e6, cp * 1e3, double(links) / cp);
    std::printf("parseBody Base64: %8.2f ms  %9.0f links/s  %6.1f MB/s  heap peak %.1f MB  (CPU time %.2f ms, %.0f links/s)\n",
                te * 1e3, double(links) / te, encodedMb / te, double(encodedPeak) / 1e6, ce * 1e3, double(links) / ce);
    const double tb = median(buildTimes), tc = median(encodeTimes);
    std::printf("build + encode  : %8.2f ms  (build %.2f ms, encode %.2f ms)  document %.2f MB  heap peak %.1f MB\n",
                (tb + tc) * 1e3, tb * 1e3, tc * 1e3, double(documentBytes) / 1e6, double(buildPeak) / 1e6);
    std::printf("allocations     : %.1f a link (parseBody plain, the list's own growth included)\n",
                double(plainAllocations) / double(links));
    std::printf("process peak RSS: %.1f MB\n", double(peakRssKb()) / 1e3);
    return 0;
}
