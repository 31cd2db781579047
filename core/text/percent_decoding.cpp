/*
 * Turns percent-coded link text into UTF-8 bytes, refusing broken escapes and invalid results. The
 * public functions choose two switches, whether "+" means a space and whether raw non-ASCII bytes
 * are refused, and one shared loop does the work. The form that takes `storage` skips that loop
 * when nothing is coded.
 */
#include "percent_decoding.h"

#include "text_scan.h"
#include "utf8.h"

namespace velto {
namespace {

// Percent-decoding shared by the strict and the lenient forms, into `out` (emptied first, its
// room kept, so that a reused text costs no allocation).
bool decodePercent(std::string_view text, bool plusAsSpace, bool asciiOnly, std::string &out)
{
    // `text` must not view `out`'s own characters, which are dropped here; after a false return
    // `out` may hold a partly decoded text.
    out.clear();
    const std::size_t firstSpecial = plusAsSpace ? findEither(text, '%', '+') : text.find('%');
    if (firstSpecial == std::string_view::npos) {
        // common case: nothing to decode
        if (asciiOnly) {
            for (char c : text)
                if (static_cast<unsigned char>(c) >= 0x80)
                    return false;
        } else if (!isValidUtf8(text)) {
            return false;
        }
        out.assign(text);
        return true;
    }
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must exist: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41"
            // passes.
            if (i + 2 >= text.size())
                return false;
            const int hi = hexDigitValue(text[i + 1]);
            const int lo = hexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            // With the loop's own step this passes the whole escape, and output is never scanned
            // again: "%2B" stays "+" and "%2541" gives "%41".
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out.push_back(' ');
        } else {
            if (asciiOnly && static_cast<unsigned char>(c) >= 0x80)
                return false;
            out.push_back(c);
        }
    }
    // Checked only once whole, since one letter may come from several escapes: "%C3%A9" gives two
    // bytes that are valid only together.
    return isValidUtf8(out);
}

std::optional<std::string> decodePercent(std::string_view text, bool plusAsSpace, bool asciiOnly)
{
    std::string out;
    if (!decodePercent(text, plusAsSpace, asciiOnly, out))
        return std::nullopt;
    return out;
}

} // namespace


std::optional<std::string> percentDecode(std::string_view text)
{
    return decodePercent(text, false, true);
}

std::optional<std::string> formDecode(std::string_view text)
{
    return decodePercent(text, true, true);
}

std::optional<std::string> decodeComponent(std::string_view raw, bool plusAsSpace)
{
    return decodePercent(raw, plusAsSpace, false);
}

// The result views `raw` or `storage`, so both must stay alive and unchanged while it is used.
std::optional<std::string_view> decodeComponent(std::string_view raw, std::string &storage, bool plusAsSpace)
{
    const std::size_t firstEscape = plusAsSpace ? findEither(raw, '%', '+') : raw.find('%');
    if (firstEscape == std::string_view::npos) {
        if (!isValidUtf8(raw))
            return std::nullopt;
        return raw;
    }
    if (!decodePercent(raw, plusAsSpace, false, storage))
        return std::nullopt;
    return std::string_view(storage);
}

} // namespace velto
