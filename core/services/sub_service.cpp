#include "sub_service.h"

#include "errors.h"
#include "http_client.h"
#include "messages.h"
#include "preference_store.h"

#include <QUrl>

namespace velto {

namespace {

// What the worker hands back: the servers, and the store with the cache written (unless the
// store changed meanwhile).
struct Read {
    ServerList servers;
    std::optional<PreferenceStore::PendingWrite> cache;
};

// A fresh list from the saved link. Throws SubscriptionError for the two conditions the cache
// does not cover; every other failure, and a download without servers, gives an empty list.
QCoro::Task<ServerList> download(PreferenceStore &store, std::chrono::milliseconds deadline, const JobRunner &runner)
{
    const std::optional<QString> link = store.read(keys::subUrl);
    if (!link || link->isEmpty())
        throw SubscriptionError(messages::linkNotSet);

    const QUrl url(*link, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        co_return ServerList();

    HttpRequest request;
    request.url = url;
    request.userAgent = QByteArrayLiteral("v2rayN/6.0");
    request.deadline = deadline;
    request.maxBodyBytes = kSubscriptionBodyCap;
    request.decode = false;
    std::optional<HttpResponse> response = co_await HttpClient::get(std::move(request));
    if (!response)
        co_return ServerList();
    if (response->status != 200)
        throw SubscriptionError(messages::linkNoAnswerPrefix + QString::number(response->status) + QLatin1Char(')'));

    // Everything the worker reads is its own: the body, and a copy of the store's content.
    auto work = [body = std::move(response->bytes), contentType = std::move(response->contentType),
                 cache = store.pending()]() mutable -> Read {
        Read read;
        {
            // Each copy of a body at the cap is tens of megabytes: none is kept longer than it is needed.
            std::optional<QByteArray> text = HttpClient::bodyAsUtf8(body, contentType);
            body = QByteArray();
            if (!text)
                return read;
            read.servers = ServerList::fromBody(std::string_view(text->constData(), size_t(text->size())));
        }
        if (read.servers.empty())
            return read;
        cache.setUtf8(keys::cachedServers, read.servers.sharedArrayText()); // already the cache's text, shared
        cache.run();
        read.cache = std::move(cache);
        return read;
    };
    response.reset();
    QCoro::Task<Read> reading = offThread(std::move(work), runner);
    Read read = co_await std::move(reading);
    if (read.servers.empty())
        co_return std::move(read.servers);

    // A change of the store meanwhile (a setting, a sign-out, another link) was written after or
    // instead of ours: the cache is written again while the link is still the one it came from.
    for (int attempt = 0; !store.finish(std::move(*read.cache)) && attempt < 3; ++attempt) {
        if (store.read(keys::subUrl) != link)
            break;
        PreferenceStore::PendingWrite again = store.pending();
        again.set(keys::cachedServers, read.cache->value());
        auto rewrite = [again = std::move(again)]() mutable {
            again.run();
            return std::move(again);
        };
        QCoro::Task<PreferenceStore::PendingWrite> writing = offThread(std::move(rewrite), runner);
        read.cache = co_await std::move(writing);
    }
    co_return std::move(read.servers);
}

} // namespace

QCoro::Task<ServerList> SubService::load(PreferenceStore &store, std::chrono::milliseconds deadline, JobRunner runner)
{
    try {
        ServerList servers = co_await download(store, deadline, runner);
        if (!servers.empty())
            co_return servers;
    } catch (const SubscriptionError &) {
        throw;
    } catch (...) {
        // Network, decoding and store failures fall back to the cache.
    }

    const std::optional<StoreValue> cached = store.stored(keys::cachedServers);
    if (!cached)
        throw GeneralError(messages::noServers);
    // The decoder's own error for a value that is not JSON or not an array. A cached list is
    // megabytes: read on the worker too (the text is shared, not copied, until it gets there).
    auto decode = [value = *cached] {
        const Outbound list = value.utf8() ? Outbound::parse(*value.utf8()) : Outbound::parse(value.text().toStdString());
        return ServerList(list.get<std::vector<Outbound>>());
    };
    QCoro::Task<ServerList> decoding = offThread(std::move(decode), runner);
    co_return co_await std::move(decoding);
}

} // namespace velto
