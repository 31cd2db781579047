/*
 * Finds the stored status address and asks the network for the account status, giving none instead
 * of an error. The short poll() fills in the built-in gateway and deadline; the full one reads the
 * address through url(), orders the candidates with addresses(), and fetch() returns the first
 * answer that readAnswer() accepts.
 */
#include "status_service.h"

#include "http_client.h"
#include "preference_store.h"

#include <QUrl>

namespace velto {

QString StatusService::gateway()
{
    return QString::fromUtf8(VELTO_GATEWAY_ORIGIN);
}

QCoro::Task<std::optional<QString>> StatusService::url(const PreferenceStore &store)
{
    co_return store.read(keys::statusUrl);
}

QCoro::Task<std::optional<StatusInfo>> StatusService::poll(const PreferenceStore &store)
{
    co_return co_await poll(store, gateway(), deadline);
}

// The origin is taken by value so the coroutine frame owns it across waits; the store is only
// borrowed and must live until its address has been read.
QCoro::Task<std::optional<StatusInfo>> StatusService::poll(const PreferenceStore &store, QString gatewayOrigin,
                                                           std::chrono::milliseconds timeLimit)
{
    // The status is a nicety: no problem here may reach the screen.
    try {
        const std::optional<QString> stored = co_await url(store);
        if (!stored)
            co_return std::nullopt;
        co_return co_await fetch(addresses(*stored, gatewayOrigin), timeLimit);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<StatusInfo>> StatusService::fetch(QStringList addresses,
                                                            std::chrono::milliseconds timeLimit)
{
    for (const QString &address : addresses) {
        // Caught per address, so an exception on the mirror still leaves the stored address to
        // try.
        try {
            HttpRequest request;
            request.url = QUrl(address);
            request.userAgent = QByteArrayLiteral("Velto/1.0");
            request.deadline = timeLimit;
            request.maxBodyBytes = kServiceBodyCap;
            const std::optional<HttpResponse> response = co_await HttpClient::get(std::move(request));
            if (!response || response->status != 200 || !response->body)
                continue;
            if (std::optional<StatusInfo> info = readAnswer(*response->body))
                co_return info;
        } catch (...) {
            // counts as a failed address
        }
    }
    co_return std::nullopt;
}

} // namespace velto
