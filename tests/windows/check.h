#pragma once

// A tiny test harness for the Win32 helpers: these tests run under wine, where Qt is not built.
// Each executable lists its cases; a failed check prints where and why; main returns non-zero
// when anything failed.

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace check {

struct Case {
    const char *name;
    std::function<void()> run;
};

inline int &failures()
{
    static int count = 0;
    return count;
}

inline void fail(const char *file, int line, const std::string &what)
{
    ++failures();
    std::printf("  FAIL %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

inline int runAll(const char *suite, const std::vector<Case> &cases)
{
    int passed = 0, failed = 0;
    for (const Case &c : cases) {
        const int before = failures();
        c.run();
        const bool ok = failures() == before;
        std::printf("%s %s::%s\n", ok ? "PASS" : "FAIL", suite, c.name);
        std::fflush(stdout);
        (ok ? passed : failed)++;
    }
    std::printf("%s: %d passed, %d failed\n", suite, passed, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace check

#define CHECK(cond) \
    do { if (!(cond)) ::check::fail(__FILE__, __LINE__, #cond); } while (0)
#define CHECK_EQ(a, b) \
    do { if (!((a) == (b))) ::check::fail(__FILE__, __LINE__, #a " == " #b); } while (0)
