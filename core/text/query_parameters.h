#pragma once

// Form-decoded query parameters of a link.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto {

// Form-decoded query parameters. Lookup by exact name; a repeated name keeps its last value.
// Names and values are views into the query text given to parseQuery (when nothing needed
// decoding) or into the object's own buffer or the caller's: keep those alive while using them.
class QueryParameters {
public:
    QueryParameters() = default;
    QueryParameters(QueryParameters &&) noexcept = default;
    QueryParameters &operator=(QueryParameters &&) noexcept = default;
    QueryParameters(const QueryParameters &) = delete;
    QueryParameters &operator=(const QueryParameters &) = delete;

    std::optional<std::string_view> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }
    // the value, or `fallback` when the name is absent
    std::string_view valueOr(std::string_view name, std::string_view fallback) const;
    // Calls visit(name, value) for every parameter, in the order of the query.
    template <typename Visit>
    void forEach(Visit &&visit) const
    {
        for (std::size_t i = 0; i < m_count; ++i)
            visit(m_items[i].first, m_items[i].second);
        for (const Item &item : m_more)
            visit(item.first, item.second);
    }

private:
    friend std::optional<QueryParameters> parseQuery(std::string_view rawQuery);
    friend std::optional<QueryParameters> parseQuery(std::string_view rawQuery, std::string &buffer);
// The parameters would point into a text about to be destroyed.
std::optional<QueryParameters> parseQuery(std::string &&rawQuery) = delete;
    // Reads a raw query; decoded texts go to `buffer`, or to m_buffer without one.
    bool read(std::string_view rawQuery, std::string *buffer);
    void set(std::string_view name, std::string_view value);

    using Item = std::pair<std::string_view, std::string_view>;
    // links carry up to about 15 parameters: those live inline, any further ones in m_more
    std::array<Item, 24> m_items{};
    std::size_t m_count = 0;
    std::vector<Item> m_more;
    std::unique_ptr<char[]> m_buffer; // decoded texts; never reallocated, so views stay valid
};

// Splits a raw query at "&"; each piece at its first "=" into name and value, both decoded with
// decodeComponent(..., true). A piece without "=" has the empty value; empty pieces and pieces
// that begin with "=" are ignored.
std::optional<QueryParameters> parseQuery(std::string_view rawQuery);
// The same with the decoded texts in the caller's `buffer` (overwritten, its room reused, so
// that one buffer can serve a whole body's links): keep it unchanged while using the parameters.
std::optional<QueryParameters> parseQuery(std::string_view rawQuery, std::string &buffer);
// The parameters would point into a text about to be destroyed.
std::optional<QueryParameters> parseQuery(std::string &&rawQuery) = delete;
std::optional<QueryParameters> parseQuery(std::string &&rawQuery, std::string &buffer) = delete;

} // namespace velto
