#pragma once

// Strict Base64 of text.

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// Strict RFC 4648 Base64 of text: trimmed first; "-" and "_" read as "+" and "/"; padding
// optional. Characters outside the alphabet (line breaks and spaces inside included), a misplaced
// "=", non-zero unused bits or a length that leaves 1 when divided by 4 are errors, and so are
// decoded bytes that are not UTF-8.
std::optional<std::string> base64DecodeText(std::string_view text);

} // namespace velto
