#pragma once

// Small scanners: a two-character search, short comparisons and strict decimal numbers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace velto {

inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the first `a` or `b` in text at or after `from`, or npos. (One pass; the standard
// find_first_of scans the set once per character.)
inline std::size_t findEither(std::string_view text, char a, char b, std::size_t from = 0)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == a || text[i] == b)
            return i;
    return std::string_view::npos;
}

// Whether two short texts (keys, parameter names) are equal. Most candidates of the same length
// differ at the first byte: looking at it first spares a call to memcmp for them.
inline bool sameShortText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

// Whether `text` is, or begins with, the literal `known`. Its length is known when compiling, so
// the comparison is a load or two where string_view's == calls memcmp; a link's reading compares
// with literals a few dozen times (parameter names, prefixes, kinds).
template <std::size_t N>
inline bool equalsLiteral(std::string_view text, const char (&known)[N])
{
    return text.size() == N - 1 && std::memcmp(text.data(), known, N - 1) == 0;
}
template <std::size_t N>
inline bool startsWithLiteral(std::string_view text, const char (&known)[N])
{
    return text.size() >= N - 1 && std::memcmp(text.data(), known, N - 1) == 0;
}

// A decimal integer: optional sign, then one or more ASCII digits, nothing else.
std::optional<std::int64_t> parseDecimal(std::string_view text);

} // namespace velto
