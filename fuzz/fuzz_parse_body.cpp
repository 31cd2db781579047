// A whole subscription body: plain or Base64 text of proxy links.
#include "fuzz_records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    velto::fuzz::checkRecords(velto::SubParser::parseBody(body));
    return 0;
}
