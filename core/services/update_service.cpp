/*
 * Asks the gateway for the published version file and returns a newer build when readAnswer()
 * finds one in it. The plain check() supplies the built-in origin and deadline; a failed request,
 * another status or an exception ends as none.
 */
#include "update_service.h"

#include "http_client.h"
#include "status_service.h"

#include <QUrl>

namespace velto {

QCoro::Task<std::optional<UpdateInfo>> UpdateService::check()
{
    co_return co_await check(StatusService::gateway(), deadline);
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::check(QString gatewayOrigin,
                                                             std::chrono::milliseconds timeLimit)
{
    // Any problem simply means no update.
    try {
        HttpRequest request;
        request.url = QUrl(gatewayOrigin + QStringLiteral("/dl/velto-version.json"));
        request.userAgent = QByteArrayLiteral("Velto/6");
        request.deadline = timeLimit;
        request.maxBodyBytes = kServiceBodyCap;
        const std::optional<HttpResponse> response = co_await HttpClient::get(std::move(request));
        if (!response || response->status != 200 || !response->body)
            co_return std::nullopt;
        // The origin is the coroutine's own copy, so it is still valid after the wait.
        co_return readAnswer(*response->body, gatewayOrigin);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace velto
