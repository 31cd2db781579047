#pragma once

// Reading links after RFC 3986 generic syntax with an authority.

#include <optional>
#include <string>
#include <string_view>

namespace velto {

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

} // namespace velto
