#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace velto {

bool isValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        // ASCII fast path: 32 bytes a step over long plain runs (a decoded body, a config),
        // then 8; every body and line is checked, so this pass is worth keeping short
        while (end - p >= 32) {
            std::uint64_t a, b, c, d;
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + 8, 8);
            std::memcpy(&c, p + 16, 8);
            std::memcpy(&d, p + 24, 8);
            if ((a | b | c | d) & 0x8080808080808080ULL)
                break;
            p += 32;
        }
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t need;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0; // overlong
            else if (c == 0xED)
                hi = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90; // overlong
            else if (c == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= need)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (std::size_t k = 2; k <= need; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF)
                return false;
        p += need + 1;
    }
    return true;
}

} // namespace velto
