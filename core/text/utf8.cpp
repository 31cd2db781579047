#include "utf8.h"

namespace velto {

bool isValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        // every body and line is checked, so the plain runs go fast
        p += asciiPrefixLength(std::string_view(reinterpret_cast<const char *>(p), std::size_t(end - p)));
        if (p == end)
            break;
        const std::size_t length = utf8SequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

} // namespace velto
