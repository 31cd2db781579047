#pragma once

// Small strict text helpers for reading proxy links: trimming, UTF-8, percent- and form-decoding,
// query parameters, a lenient URI reader and Base64. Pure functions of their input; a failure is
// an empty optional, never an exception.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto {

// Removes leading and trailing white space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF (byte-order mark).
std::string_view trimText(std::string_view text);

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Strict percent-decoding: ASCII input only, every "%" followed by two hex digits, "+" stays "+",
// decoded bytes valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// Like percentDecode, but "+" becomes a space.
std::optional<std::string> formDecode(std::string_view text);

// Decodes a user-information, query or fragment component as the URI reader hands it out: raw
// characters the syntax does not allow (spaces, non-ASCII letters, emoji) stand for their own
// UTF-8 bytes; a "%" without two hex digits or a result that is not UTF-8 is an error.
std::optional<std::string> decodeComponent(std::string_view raw, bool plusAsSpace = false);

// Strict RFC 4648 Base64 of text: trimmed first; "-" and "_" read as "+" and "/"; padding
// optional. Characters outside the alphabet (line breaks and spaces inside included), a misplaced
// "=", non-zero unused bits or a length that leaves 1 when divided by 4 are errors, and so are
// decoded bytes that are not UTF-8.
std::optional<std::string> base64DecodeText(std::string_view text);

// Position of the first `a` or `b` in text at or after `from`, or npos. (One pass; the standard
// find_first_of scans the set once per character.)
std::size_t findEither(std::string_view text, char a, char b, std::size_t from = 0);

// A decimal integer: optional sign, then one or more ASCII digits, nothing else.
std::optional<std::int64_t> parseDecimal(std::string_view text);

// The parts of a link read after RFC 3986 generic syntax with an authority ("scheme://...").
// Views point into the text given to readUri.
struct UriParts {
    std::string_view scheme;
    std::string_view userInfo; // raw, empty when absent
    std::string_view host;     // an IPv6 literal without its brackets
    std::string_view path;
    std::string_view query;    // raw, without "?"
    std::string_view fragment; // raw, without "#"
    int port = 0;              // 0 when no digits follow ":"
    bool hasPort = false;
    bool hasQuery = false;
    bool hasFragment = false;
};

// Lenient about raw characters in user information, query, path and fragment; strict about the
// host (registered name of unreserved and sub-delimiter characters, IPv4, or a bracketed IPv6
// address) and the port (digits only, at most 65535). Empty hosts are rejected.
std::optional<UriParts> readUri(std::string_view text);
std::optional<UriParts> readUri(std::string &&text) = delete; // the parts are views into the text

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
