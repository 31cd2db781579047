// The URI reader, and the link readers of every scheme that are built on it.
#include "text_codec.h"
#include "fuzz_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool inside(std::string_view part, std::string_view whole)
{
    if (part.empty())
        return true;
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    if (const auto uri = velto::readUri(text)) {
        FUZZ_CHECK(!uri->host.empty());
        FUZZ_CHECK(uri->port >= 0 && uri->port <= 65535);
        FUZZ_CHECK(uri->hasPort || uri->port == 0);
        FUZZ_CHECK(uri->hasQuery || uri->query.empty());
        FUZZ_CHECK(uri->hasFragment || uri->fragment.empty());
        for (std::string_view part : {uri->scheme, uri->userInfo, uri->host, uri->path, uri->query, uri->fragment})
            FUZZ_CHECK(inside(part, text));
    }

    // The same text behind each link prefix, so the per-scheme readers see it too.
    static const char *prefixes[] = {"vless://", "trojan://", "ss://", "hysteria2://", "hy2://"};
    for (const char *prefix : prefixes) {
        if (const auto record = velto::SubParser::parseLine(std::string(prefix).append(text)))
            velto::fuzz::checkRecords({*record});
    }
    return 0;
}
