#include "query_parameters.h"

#include "percent_decoding.h"
#include "text_scan.h"
#include "utf8.h"

namespace velto {
namespace {

// Decodes a query piece into `out` (room reserved by the caller) unless it needs no decoding;
// the view is either the raw piece or the decoded bytes. `rawValid`: the whole query is UTF-8, and
// so is every piece of it cut at "&" or "=".
std::optional<std::string_view> decodeQueryPiece(std::string_view raw, char *&out, bool rawValid)
{
    if (findEither(raw, '%', '+') == std::string_view::npos) {
        if (!rawValid && !isValidUtf8(raw))
            return std::nullopt;
        return raw;
    }
    char *start = out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size())
                return std::nullopt;
            const int hi = hexDigitValue(raw[i + 1]);
            const int lo = hexDigitValue(raw[i + 2]);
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

std::optional<QueryParameters> parseQuery(std::string_view rawQuery)
{
    QueryParameters params;
    char *out = nullptr;
    if (findEither(rawQuery, '%', '+') != std::string_view::npos) {
        // decoding never makes a text longer
        params.m_buffer.reset(new char[rawQuery.size()]); // left uninitialised: only written bytes are read
        out = params.m_buffer.get();
    }
    // One check of the whole query instead of one per piece; pieces of a query that is not UTF-8
    // are checked one by one, as pieces that are skipped may hold the broken bytes.
    const bool rawValid = isValidUtf8(rawQuery);
    // Pieces are short: a plain loop finds their ends sooner than memchr calls would.
    const char *p = rawQuery.data();
    const char *const end = p + rawQuery.size();
    while (true) {
        const char *const pieceStart = p;
        const char *eq = nullptr;
        for (; p < end && *p != '&'; ++p) {
            if (*p == '=' && eq == nullptr)
                eq = p;
        }
        if (p > pieceStart && eq != pieceStart) {
            const auto part = [](const char *from, const char *to) {
                return std::string_view(from, static_cast<std::size_t>(to - from));
            };
            const auto name = decodeQueryPiece(part(pieceStart, eq ? eq : p), out, rawValid);
            if (!name)
                return std::nullopt;
            std::optional<std::string_view> value = std::string_view();
            if (eq)
                value = decodeQueryPiece(part(eq + 1, p), out, rawValid);
            if (!value)
                return std::nullopt;
            params.set(*name, *value);
        }
        if (p == end)
            break;
        ++p; // past the "&"
    }
    return params;
}

} // namespace velto
