#include "text_codec.h"

#include <array>
#include <cstring>
#include <limits>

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

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding shared by the strict and the lenient forms.
std::optional<std::string> decodePercent(std::string_view text, bool plusAsSpace, bool asciiOnly)
{
    std::string out;
    const std::size_t firstSpecial = plusAsSpace ? findEither(text, '%', '+') : text.find('%');
    if (firstSpecial == std::string_view::npos) {
        // common case: nothing to decode
        if (asciiOnly) {
            for (char c : text)
                if (static_cast<unsigned char>(c) >= 0x80)
                    return std::nullopt;
        } else if (!isValidUtf8(text)) {
            return std::nullopt;
        }
        return std::string(text);
    }
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out.push_back(' ');
        } else {
            if (asciiOnly && static_cast<unsigned char>(c) >= 0x80)
                return std::nullopt;
            out.push_back(c);
        }
    }
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

constexpr std::array<signed char, 256> makeBase64Table()
{
    std::array<signed char, 256> t{};
    for (auto &v : t)
        v = -1;
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    // the URL-safe alphabet reads as the standard one
    t[static_cast<unsigned char>('-')] = 62;
    t[static_cast<unsigned char>('_')] = 63;
    return t;
}
constexpr auto kBase64 = makeBase64Table();

bool isUnreservedOrSubDelim(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIpv4(std::string_view s)
{
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        int value = 0;
        while (i < s.size() && isDigit(s[i]) && i - start < 3) {
            value = value * 10 + (s[i] - '0');
            ++i;
        }
        const std::size_t len = i - start;
        if (len == 0 || value > 255 || (len > 1 && s[start] == '0'))
            return false;
        ++parts;
        if (i == s.size())
            break;
        if (s[i] != '.' || parts == 4)
            return false;
        ++i;
    }
    return parts == 4;
}

// RFC 3986 IPv6address (no zone, no IPvFuture).
bool isIpv6(std::string_view s)
{
    int groups = 0;
    bool compressed = false;
    std::size_t i = 0;
    if (s.substr(0, 2) == "::") {
        compressed = true;
        i = 2;
        if (i == s.size())
            return true;
    } else if (s.empty() || s[0] == ':') {
        return false;
    }
    while (true) {
        const std::size_t start = i;
        while (i < s.size() && i - start < 5 && hexValue(s[i]) >= 0)
            ++i;
        if (i < s.size() && s[i] == '.') {
            // an embedded IPv4 address ends the text and counts for two groups
            if (!isIpv4(s.substr(start)))
                return false;
            groups += 2;
            break;
        }
        const std::size_t len = i - start;
        if (len == 0 || len > 4)
            return false;
        ++groups;
        if (i == s.size())
            break;
        if (s[i] != ':')
            return false;
        ++i;
        if (i < s.size() && s[i] == ':') {
            if (compressed)
                return false;
            compressed = true;
            ++i;
            if (i == s.size())
                break;
        } else if (i == s.size()) {
            return false;
        }
    }
    return compressed ? groups <= 7 : groups == 8;
}

} // namespace

std::size_t findEither(std::string_view text, char a, char b, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == a || text[i] == b)
            return i;
    return std::string_view::npos;
}

std::string_view trimText(std::string_view text)
{
    while (std::size_t n = leadingSpace(text))
        text.remove_prefix(n);
    while (std::size_t n = trailingSpace(text))
        text.remove_suffix(n);
    return text;
}

bool isValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        // ASCII fast path, eight bytes at a time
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

std::optional<std::string> base64DecodeText(std::string_view text)
{
    text = trimText(text);
    const std::size_t n = text.size();
    if (n % 4 == 1)
        return std::nullopt;
    // missing padding is supplied; at most two "=" may then close the last quantum
    std::size_t trailing = 0;
    while (trailing < n && trailing < 3 && text[n - 1 - trailing] == '=')
        ++trailing;
    const std::size_t supplied = (4 - n % 4) % 4;
    if (trailing + supplied > 2)
        return std::nullopt;
    const std::size_t data = n - trailing;
    std::string out;
    out.resize(data / 4 * 3 + (data % 4 == 0 ? 0 : data % 4 - 1));
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    char *o = out.data();
    std::size_t i = 0;
    for (; i + 4 <= data; i += 4) {
        const int a = kBase64[in[i]], b = kBase64[in[i + 1]], c = kBase64[in[i + 2]], d = kBase64[in[i + 3]];
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
        *o++ = static_cast<char>(v >> 16);
        *o++ = static_cast<char>(v >> 8);
        *o++ = static_cast<char>(v);
    }
    const std::size_t rest = data - i;
    if (rest == 2) {
        const int a = kBase64[in[i]], b = kBase64[in[i + 1]];
        if ((a | b) < 0 || (b & 0x0F) != 0)
            return std::nullopt;
        *o++ = static_cast<char>((a << 2) | (b >> 4));
    } else if (rest == 3) {
        const int a = kBase64[in[i]], b = kBase64[in[i + 1]], c = kBase64[in[i + 2]];
        if ((a | b | c) < 0 || (c & 0x03) != 0)
            return std::nullopt;
        *o++ = static_cast<char>((a << 2) | (b >> 4));
        *o++ = static_cast<char>(((b & 0x0F) << 4) | (c >> 2));
    }
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

std::optional<std::int64_t> parseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    for (char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    if (!negative && value == limit)
        return std::nullopt;
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

std::optional<UriParts> readUri(std::string_view text)
{
    UriParts uri;
    // scheme
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!(alpha || (i > 0 && (isDigit(c) || c == '+' || c == '-' || c == '.'))))
            return std::nullopt;
    }
    uri.scheme = text.substr(0, colon);
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return std::nullopt;
    rest.remove_prefix(2);

    // fragment, then query, then path, from the outside in
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        uri.fragment = rest.substr(hash + 1);
        uri.hasFragment = true;
        rest = rest.substr(0, hash);
    }
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        uri.query = rest.substr(q + 1);
        uri.hasQuery = true;
        rest = rest.substr(0, q);
    }
    std::string_view authority = rest;
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        authority = rest.substr(0, slash);
        uri.path = rest.substr(slash);
    }

    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        uri.userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }

    std::string_view portText;
    bool hasColon = false;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        uri.host = authority.substr(1, close - 1);
        if (!isIpv6(uri.host))
            return std::nullopt;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return std::nullopt;
            hasColon = true;
            portText = after.substr(1);
        }
    } else {
        const std::size_t c = authority.find(':');
        uri.host = authority.substr(0, c);
        if (c != std::string_view::npos) {
            hasColon = true;
            portText = authority.substr(c + 1);
        }
        if (uri.host.empty())
            return std::nullopt;
        for (char ch : uri.host)
            if (!isUnreservedOrSubDelim(ch))
                return std::nullopt;
    }
    if (hasColon && !portText.empty()) {
        long value = 0;
        for (char ch : portText) {
            if (!isDigit(ch))
                return std::nullopt;
            value = value * 10 + (ch - '0');
            if (value > 65535)
                return std::nullopt;
        }
        uri.port = static_cast<int>(value);
        uri.hasPort = true;
    }
    return uri;
}

std::optional<std::string_view> QueryParameters::find(std::string_view name) const
{
    // the last occurrence wins, so search from the end
    for (auto it = m_more.rbegin(); it != m_more.rend(); ++it)
        if (it->first == name)
            return it->second;
    for (std::size_t i = m_count; i-- > 0;)
        if (m_items[i].first == name)
            return m_items[i].second;
    return std::nullopt;
}

std::string_view QueryParameters::valueOr(std::string_view name, std::string_view fallback) const
{
    return find(name).value_or(fallback);
}

void QueryParameters::set(std::string_view name, std::string_view value)
{
    if (m_count < m_items.size())
        m_items[m_count++] = {name, value};
    else
        m_more.emplace_back(name, value);
}

namespace {

// Decodes a query piece into `out` (room reserved by the caller) unless it needs no decoding;
// the view is either the raw piece or the decoded bytes.
std::optional<std::string_view> decodeQueryPiece(std::string_view raw, char *&out)
{
    if (findEither(raw, '%', '+') == std::string_view::npos) {
        if (!isValidUtf8(raw))
            return std::nullopt;
        return raw;
    }
    char *start = out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size())
                return std::nullopt;
            const int hi = hexValue(raw[i + 1]);
            const int lo = hexValue(raw[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            *out++ = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            *out++ = c == '+' ? ' ' : c;
        }
    }
    const std::string_view decoded(start, static_cast<std::size_t>(out - start));
    if (!isValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<QueryParameters> parseQuery(std::string_view rawQuery)
{
    QueryParameters params;
    char *out = nullptr;
    if (findEither(rawQuery, '%', '+') != std::string_view::npos) {
        // decoding never makes a text longer
        params.m_buffer.reset(new char[rawQuery.size()]); // left uninitialised: only written bytes are read
        out = params.m_buffer.get();
    }
    std::size_t start = 0;
    while (start <= rawQuery.size()) {
        std::size_t end = rawQuery.find('&', start);
        if (end == std::string_view::npos)
            end = rawQuery.size();
        const std::string_view piece = rawQuery.substr(start, end - start);
        start = end + 1;
        if (piece.empty() || piece[0] == '=')
            continue;
        const std::size_t eq = piece.find('=');
        const auto name = decodeQueryPiece(piece.substr(0, eq), out);
        if (!name)
            return std::nullopt;
        std::optional<std::string_view> value = std::string_view();
        if (eq != std::string_view::npos)
            value = decodeQueryPiece(piece.substr(eq + 1), out);
        if (!value)
            return std::nullopt;
        params.set(*name, *value);
    }
    return params;
}

} // namespace velto
