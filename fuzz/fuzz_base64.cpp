// The strict Base64 text decoder.
#include "text_codec.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string encode(std::string_view bytes)
{
    static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char c : bytes) {
        bits = bits << 8 | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += alphabet[bits >> count & 63];
        }
    }
    if (count > 0)
        out += alphabet[bits << (6 - count) & 63];
    while (out.size() % 4 != 0)
        out += '=';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    if (const auto decoded = velto::base64DecodeText(text)) {
        FUZZ_CHECK(velto::isValidUtf8(*decoded));
        // Strict decoding is one-to-one up to the alphabet and padding: encoding the result gives
        // text that decodes to the same bytes, and is no longer than the (trimmed) input allows.
        const std::string again = encode(*decoded);
        const auto round = velto::base64DecodeText(again);
        FUZZ_CHECK(round && *round == *decoded);
        FUZZ_CHECK(decoded->size() <= text.size() * 3 / 4 + 1);
    }

    // Piece by piece, in pieces of any size, the decoder gives the same bytes and the same errors.
    const std::size_t piece = 3 + (size > 0 ? data[0] % 13 : 0);
    velto::Base64Decoder decoder(text);
    std::string joined;
    bool ok = decoder.wellFormed();
    while (ok && !decoder.done())
        ok = decoder.decodeNext(joined, piece);
    const auto whole = velto::base64DecodeText(text);
    FUZZ_CHECK(whole.has_value() == (ok && velto::isValidUtf8(joined)));
    FUZZ_CHECK(!whole || *whole == joined);

    // Any UTF-8 text survives encoding and decoding unchanged.
    if (velto::isValidUtf8(text)) {
        const auto round = velto::base64DecodeText(encode(text));
        FUZZ_CHECK(round && *round == text);
    }
    return 0;
}
