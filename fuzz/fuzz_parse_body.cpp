// A whole subscription body: plain or Base64 text of proxy links.
#include "fuzz_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    const auto records = velto::SubParser::parseBody(body);
    velto::fuzz::checkRecords(records);
    // velto-sub's text (the same reading through the text sink) is the records, encoded
    std::string text = "[";
    std::string out;
    velto::SubParser::writeBody(body, out, [&text](std::string &piece) { text += piece; piece.clear(); }, 4096);
    text += out;
    text += ']';
    FUZZ_CHECK(text == velto::toCompactJson(records));
    // The app's list: the same text, its places the records' tags and servers, and the
    // configuration made from it the builder's
    const velto::ServerList list = velto::ServerList::fromBody(body);
    FUZZ_CHECK(list.arrayText() == text);
    velto::fuzz::checkServerList(list, records);
    // A Base64 body, read piece by piece, gives what its decoded text gives read as a whole.
    if (body.find("://") == std::string_view::npos) {
        if (const auto decoded = velto::base64DecodeText(body); decoded && decoded->find("://") != std::string::npos)
            FUZZ_CHECK(velto::toCompactJson(velto::SubParser::parseBody(*decoded)) == velto::toCompactJson(records));
    }
    return 0;
}
