#include "sub_service.h"

#include "errors.h"
#include "http_client.h"
#include "json_text.h"
#include "messages.h"
#include "preference_store.h"
#include "sub_parser.h"

#include <QUrl>

namespace velto {

namespace {

// A fresh list from the saved link. Throws SubscriptionError for the two conditions the cache
// does not cover; every other failure, and a download without servers, gives an empty list.
QCoro::Task<std::vector<Outbound>> download(PreferenceStore &store, std::chrono::milliseconds deadline)
{
    const std::optional<QString> link = store.read(keys::subUrl);
    if (!link || link->isEmpty())
        throw SubscriptionError(messages::linkNotSet);

    const QUrl url(*link, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        co_return std::vector<Outbound>{};

    HttpRequest request;
    request.url = url;
    request.userAgent = QByteArrayLiteral("v2rayN/6.0");
    request.deadline = deadline;
    request.maxBodyBytes = kSubscriptionBodyCap;
    std::optional<HttpResponse> response = co_await HttpClient::get(std::move(request));
    if (!response)
        co_return std::vector<Outbound>{};
    if (response->status != 200)
        throw SubscriptionError(messages::linkNoAnswerPrefix + QString::number(response->status) + QLatin1Char(')'));
    if (!response->body)
        co_return std::vector<Outbound>{};

    // Each copy of a body at the cap is tens of megabytes: none is kept longer than it is needed.
    const QByteArray text = response->body->toUtf8();
    response.reset();
    std::vector<Outbound> servers = SubParser::parseBody(std::string_view(text.constData(), size_t(text.size())));
    if (servers.empty())
        co_return servers;

    QString cached;
    {
        const std::string json = toCompactJson(servers); // the list as one array, not copied into one
        cached = QString::fromUtf8(json.data(), qsizetype(json.size()));
    }
    store.write(keys::cachedServers, cached);
    co_return servers;
}

} // namespace

QCoro::Task<std::vector<Outbound>> SubService::load(PreferenceStore &store, std::chrono::milliseconds deadline)
{
    try {
        std::vector<Outbound> servers = co_await download(store, deadline);
        if (!servers.empty())
            co_return servers;
    } catch (const SubscriptionError &) {
        throw;
    } catch (...) {
        // Network, decoding and store failures fall back to the cache.
    }

    const std::optional<QString> cached = store.read(keys::cachedServers);
    if (!cached)
        throw GeneralError(messages::noServers);
    // The decoder's own error for a value that is not JSON or not an array.
    const Outbound list = Outbound::parse(cached->toStdString());
    co_return list.get<std::vector<Outbound>>();
}

} // namespace velto
