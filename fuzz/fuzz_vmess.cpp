// The VMess payload: the input is the JSON text that a "vmess://" link carries in Base64, and,
// read a second way, the raw text after the prefix.
#include "flat_json.h"
#include "fuzz_records.h"
#include "json_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string base64(std::string_view bytes, bool urlSafe, bool pad)
{
    const char *alphabet = urlSafe ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                                   : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (rest == 2)
            v |= (unsigned char)bytes[i + 1] << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        if (rest == 2)
            out += alphabet[v >> 6 & 63];
        if (pad)
            out.append(3 - rest, '=');
    }
    return out;
}

// What the in-place reader takes of a payload, the library reads alike, field for field.
void checkFlatReading(std::string_view payload)
{
    static const velto::FlatJsonReader flat{"ps", "add", "port", "id", "aid", "net", "path", "host", "tls", "sni"};
    static const char *keys[] = {"ps", "add", "port", "id", "aid", "net", "path", "host", "tls", "sni"};
    velto::FlatJsonReader::Values values;
    if (!flat.read(payload, values))
        return;
    const auto library = velto::JsonReader().read(payload);
    FUZZ_CHECK(library && library->is_object());
    using Kind = velto::FlatJsonReader::Kind;
    for (std::size_t i = 0; i < 10; ++i) {
        const velto::FlatJsonReader::Value &value = values[i];
        const auto it = library->find(keys[i]);
        if (it == library->end()) {
            FUZZ_CHECK(value.kind == Kind::Missing);
        } else if (it->is_string()) {
            FUZZ_CHECK(value.kind == Kind::Text && value.text == it->get_ref<const std::string &>());
        } else {
            FUZZ_CHECK(value.text == it->dump());
            FUZZ_CHECK(value.kind == (it->is_null()               ? Kind::Null
                                      : it->is_boolean()          ? Kind::Boolean
                                      : it->is_number_unsigned()  ? Kind::Unsigned
                                                                  : Kind::Missing));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view payload(reinterpret_cast<const char *>(data), size);
    checkFlatReading(payload);
    const bool urlSafe = size % 2 == 1;
    const auto encoded = velto::SubParser::parseLine("vmess://" + base64(payload, urlSafe, !urlSafe));
    if (encoded)
        velto::fuzz::checkRecords({*encoded});
    // A payload the encoder made is Base64 that the decoder must accept; only bad JSON or bad
    // fields may drop it. Not UTF-8 is dropped too.
    if (encoded)
        FUZZ_CHECK(velto::isValidUtf8(payload));

    const auto raw = velto::SubParser::parseLine(std::string("vmess://").append(payload));
    if (raw)
        velto::fuzz::checkRecords({*raw});
    return 0;
}
