// The percent, form and component decoders, and the query reader built on them.
#include "text_codec.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string percentEncodeAll(std::string_view bytes)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    const auto percent = velto::percentDecode(text);
    const auto form = velto::formDecode(text);
    if (percent) {
        FUZZ_CHECK(velto::isValidUtf8(*percent));
        FUZZ_CHECK(percent->size() <= text.size());
        // The form decoder reads the same text the same way, but for "+".
        FUZZ_CHECK(form.has_value());
        if (text.find('+') == std::string_view::npos)
            FUZZ_CHECK(*form == *percent);
    }
    if (form)
        FUZZ_CHECK(velto::isValidUtf8(*form));

    // The component decoder accepts at least what the strict one does, with the same result.
    const auto component = velto::decodeComponent(text);
    if (percent)
        FUZZ_CHECK(component && *component == *percent);
    if (component)
        FUZZ_CHECK(velto::isValidUtf8(*component));
    if (const auto spaced = velto::decodeComponent(text, true))
        FUZZ_CHECK(velto::isValidUtf8(*spaced));

    // Every UTF-8 text survives full percent-encoding.
    if (velto::isValidUtf8(text)) {
        const auto round = velto::percentDecode(percentEncodeAll(text));
        FUZZ_CHECK(round && *round == text);
    }

    (void)velto::parseQuery(text);
    (void)velto::trimText(text);
    return 0;
}
