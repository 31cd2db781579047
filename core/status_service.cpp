/*
 * Turns the stored status address into one StatusInfo, or none when no address gives a usable
 * answer. A poll reads the address from the shared preference store, addresses() puts the gateway
 * mirror ahead of it, and fetch() asks them one after another until readAnswer() accepts a body.
 * Failures end inside poll(), so callers only have to handle none.
 */
#include "core/status_service.h"

#include "core/http_client.h"
#include "core/preference_store.h"
#include "core/service_json.h"

#include <QUrl>

#include <algorithm>

namespace velto {

namespace sj = servicejson;

std::optional<double> StatusInfo::quotaPct() const
{
    // A zero or negative quota gives none, which also keeps the division below defined. With a
    // quota of 100, a use of 150 gives 1.0 and a negative use gives 0.0.
    if (!quota || *quota <= 0)
        return std::nullopt;
    return std::clamp(static_cast<double>(used) / static_cast<double>(*quota), 0.0, 1.0);
}

QString StatusService::gateway()
{
    return QString::fromUtf8(VELTO_GATEWAY_ORIGIN);
}

QStringList StatusService::addresses(const QString &stored, const QString &gatewayOrigin)
{
    if (stored.isEmpty())
        return {};
    const QUrl url(stored, QUrl::StrictMode);
    // Without a host the path could run into the gateway's host name when joined to it.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QUrl gatewayUrl(gatewayOrigin, QUrl::StrictMode);
    // Only the hosts are compared, both in encoded form, so one host spelled in Unicode and in
    // ASCII still matches and is not asked twice.
    if (url.host(QUrl::FullyEncoded) == gatewayUrl.host(QUrl::FullyEncoded))
        return {stored};
    // The mirror keeps just the encoded path: "/s/status/abc" is appended to the gateway origin,
    // while a query stays with the stored address alone.
    return {gatewayOrigin + url.path(QUrl::FullyEncoded), stored};
}

QCoro::Task<std::optional<QString>> StatusService::url()
{
    co_return PreferenceStore::instance().read(keys::statusUrl);
}

QCoro::Task<std::optional<StatusInfo>> StatusService::poll()
{
    co_return co_await poll(gateway(), deadline);
}

QCoro::Task<std::optional<StatusInfo>> StatusService::poll(QString gatewayOrigin,
                                                           std::chrono::milliseconds timeLimit)
{
    // The status is a nicety: no problem here may reach the screen.
    try {
        const std::optional<QString> stored = co_await url();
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
        try {
            HttpRequest request;
            request.url = QUrl(address);
            request.userAgent = QByteArrayLiteral("Velto/1.0");
            // Each address gets the full limit, so two of them at 10 s can take about 20 s.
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

std::optional<StatusInfo> StatusService::readAnswer(const QString &text)
{
    const std::optional<sj::Json> object = sj::parseObject(text);
    if (!object)
        return std::nullopt;

    StatusInfo info;
    if (const sj::Json *state = sj::field(*object, "state"))
        info.state = sj::textForm(*state);

    // A number of the wrong type fails the whole answer.
    bool wrongType = false;
    // A missing or null field gives none without harm, but a present value that is no number sets
    // wrongType: 3.9 reads as 3, while the text "3" rejects the whole answer.
    const auto number = [&](std::string_view key) -> std::optional<qint64> {
        const sj::Json *value = sj::field(*object, key);
        if (!value)
            return std::nullopt;
        std::optional<qint64> n = sj::truncated(*value);
        if (!n)
            wrongType = true;
        return n;
    };
    info.daysLeft = number("days_left");
    // Absent counters become 0, whereas days_left and quota stay none so that "not given" differs
    // from zero.
    info.used = number("used").value_or(0);
    info.quota = number("quota");
    info.maxIps = number("max_ips").value_or(0);
    info.devicesOnline = number("devices_online").value_or(0);
    if (wrongType)
        return std::nullopt;

    // Notes cannot fail the answer: a number 5 becomes the text "5", and a missing note is empty.
    const auto note = [&](std::string_view key) {
        const sj::Json *value = sj::field(*object, key);
        return value ? sj::trimmed(sj::textForm(*value)) : QString();
    };
    info.announce = note("announce");
    info.userNote = note("user_note");
    info.adminNote = note("admin_note");
    return info;
}

} // namespace velto
