#include "text_trim.h"

namespace velto {
namespace {

// Length of the white-space character at the start of text, or 0.
std::size_t leadingSpace(std::string_view t)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    if (t.empty())
        return 0;
    const unsigned char c = b(0);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20)
        return 1;
    if (c == 0xC2 && t.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0))
        return 2;
    if (t.size() < 3)
        return 0;
    const unsigned char c1 = b(1), c2 = b(2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80)
        return 3; // U+1680
    if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
        return 3; // U+2000..200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F)
        return 3; // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80)
        return 3; // U+3000
    if (c == 0xEF && c1 == 0xBB && c2 == 0xBF)
        return 3; // U+FEFF
    return 0;
}

// Length of the white-space character at the end of text, or 0.
std::size_t trailingSpace(std::string_view t)
{
    if (t.empty())
        return 0;
    const unsigned char last = static_cast<unsigned char>(t.back());
    if (last < 0x80)
        return leadingSpace(t.substr(t.size() - 1));
    if (t.size() >= 2 && leadingSpace(t.substr(t.size() - 2)) == 2)
        return 2;
    if (t.size() >= 3 && leadingSpace(t.substr(t.size() - 3)) == 3)
        return 3;
    return 0;
}

} // namespace

std::string_view trimText(std::string_view text)
{
    while (std::size_t n = leadingSpace(text))
        text.remove_prefix(n);
    while (std::size_t n = trailingSpace(text))
        text.remove_suffix(n);
    return text;
}

} // namespace velto
