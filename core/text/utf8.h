#pragma once

// Strict UTF-8 validation.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velto {

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The length of the run of ASCII bytes `text` starts with: 32 bytes a step over long plain runs
// (a decoded body, a config, a downloaded subscription), then 8, then one.
inline std::size_t asciiPrefixLength(std::string_view text)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(text.data());
    const auto *p = begin;
    const auto *end = p + text.size();
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    while (end - p >= 32) {
        std::uint64_t a, b, c, d;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        std::memcpy(&c, p + 16, 8);
        std::memcpy(&d, p + 24, 8);
        if ((a | b | c | d) & tops)
            break;
        p += 32;
    }
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & tops)
            break;
        p += 8;
    }
    while (p < end && *p < 0x80)
        ++p;
    return static_cast<std::size_t>(p - begin);
}

// The length (2 to 4) of the well-formed multi-byte sequence that starts at `p`, whose first byte
// is not ASCII, or 0 when there is none before `end`. For scanners that check as they go.
inline std::size_t utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = *p;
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
        return 0;
    }
    if (static_cast<std::size_t>(end - p) <= need || p[1] < lo || p[1] > hi)
        return 0;
    for (std::size_t k = 2; k <= need; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return need + 1;
}

} // namespace velto
