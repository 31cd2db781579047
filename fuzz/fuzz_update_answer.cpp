// The reader of the update description file.
#include "http_client.h"
#include "update_service.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString gateway = QStringLiteral("https://gw.example.net");
    static const QByteArray types[] = {"application/json", "text/plain"};
    for (const QByteArray &type : types) {
        const auto text = velto::HttpClient::decodeBody(body, type);
        if (!text)
            continue;
        if (const auto info = velto::UpdateService::readAnswer(*text, gateway)) {
            // Only the gateway's own page is ever offered, whatever the file says.
            FUZZ_CHECK(info->downloadUrl == gateway + QLatin1Char('/'));
        }
    }
    return 0;
}
