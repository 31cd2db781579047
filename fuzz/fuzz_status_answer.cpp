// The reader of account status answers, under each way the charset rule may decode the body.
#include "http_client.h"
#include "status_service.h"
#include "fuzz_check.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Reads the same bytes under three content types; a type whose decoding gives nothing is skipped
// and the others still run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The bytes are wrapped, not copied, so `body` must not outlive `data`.
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    static const QByteArray types[] = {"application/json", "application/json; charset=us-ascii", "text/plain"};
    for (const QByteArray &type : types) {
        const auto text = velto::HttpClient::decodeBody(body, type);
        if (!text)
            continue;
        if (const auto status = velto::StatusService::readAnswer(*text)) {
            // A NaN fails both comparisons, so it aborts as well.
            if (const auto pct = status->quotaPct())
                FUZZ_CHECK(*pct >= 0.0 && *pct <= 1.0);
        }
    }
    return 0;
}
