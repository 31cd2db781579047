#include "query_parameters.h"

#include "percent_decoding.h"
#include "text_scan.h"
#include "utf8.h"

namespace velto {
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
