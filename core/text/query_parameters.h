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
// decoding) or into the object's own buffer: keep that text alive while using them.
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

private:
    friend std::optional<QueryParameters> parseQuery(std::string_view rawQuery);
// The parameters would point into a text about to be destroyed.
std::optional<QueryParameters> parseQuery(std::string &&rawQuery) = delete;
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
// The parameters would point into a text about to be destroyed.
std::optional<QueryParameters> parseQuery(std::string &&rawQuery) = delete;

} // namespace velto
