#include "uri_reader.h"

#include "percent_decoding.h"
#include "text_scan.h"

namespace velto {
namespace {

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

bool isIpv4(std::string_view s)
{
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        int value = 0;
        while (i < s.size() && isAsciiDigit(s[i]) && i - start < 3) {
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
        while (i < s.size() && i - start < 5 && hexDigitValue(s[i]) >= 0)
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
        if (!(alpha || (i > 0 && (isAsciiDigit(c) || c == '+' || c == '-' || c == '.'))))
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
            if (!isAsciiDigit(ch))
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

} // namespace velto
