#pragma once

// Strict and lenient percent-decoding of link components.

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// Strict percent-decoding: ASCII input only, every "%" followed by two hex digits, "+" stays "+",
// decoded bytes valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// Like percentDecode, but "+" becomes a space.
std::optional<std::string> formDecode(std::string_view text);

// Decodes a user-information, query or fragment component as the URI reader hands it out: raw
// characters the syntax does not allow (spaces, non-ASCII letters, emoji) stand for their own
// UTF-8 bytes; a "%" without two hex digits or a result that is not UTF-8 is an error.
std::optional<std::string> decodeComponent(std::string_view raw, bool plusAsSpace = false);
// decodeComponent without a copy where nothing needs decoding: the raw text itself, or the
// decoded bytes kept in `storage` (its room reused: one text can serve a whole body's links).
std::optional<std::string_view> decodeComponent(std::string_view raw, std::string &storage, bool plusAsSpace = false);

// The value of one hexadecimal digit, or -1.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace velto
