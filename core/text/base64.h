#pragma once

// Strict Base64 of text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// Strict RFC 4648 Base64 of text: trimmed first; "-" and "_" read as "+" and "/"; padding
// optional. Characters outside the alphabet (line breaks and spaces inside included), a misplaced
// "=", non-zero unused bits or a length that leaves 1 when divided by 4 are errors, and so are
// decoded bytes that are not UTF-8.
std::optional<std::string> base64DecodeText(std::string_view text);
// The same into `out`, emptied first and its room kept (one text can serve many links); false
// where the above gives nothing.
bool base64DecodeText(std::string_view text, std::string &out);

// The same strict reading, piece by piece, for texts too large to decode at once (a whole
// subscription body): each piece is appended to a buffer the caller reuses, so that no memory
// the size of the decoded text is ever touched. The decoded bytes are not checked for UTF-8.
// The text must outlive the decoder.
class Base64Decoder {
public:
    explicit Base64Decoder(std::string_view text);

    // False when the length or the padding already rule Base64 out.
    bool wellFormed() const { return m_wellFormed; }
    bool done() const { return m_next == m_text.size(); }
    // Appends the next at most `maxBytes` decoded bytes (at least 3) to `out`; false when they
    // hold a character outside the alphabet or the last one leaves unused bits set.
    bool decodeNext(std::string &out, std::size_t maxBytes);

private:
    std::string_view m_text; // trimmed, without its padding
    std::size_t m_next = 0;  // the next character to decode
    bool m_wellFormed = false;
};

} // namespace velto
