/*
 * Asks the gateway for a JSON description of the current release and returns an UpdateInfo only
 * when its build code is above this program's. The check() without arguments supplies the gateway
 * and the deadline; the other overload makes the request and passes the body to readAnswer(),
 * which does the judging without any network access.
 */
#include "core/update_service.h"

#include "core/http_client.h"
#include "core/service_json.h"
#include "core/status_service.h"

#include <QUrl>

namespace velto {

namespace sj = servicejson;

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
        // Read inside the try, so an exception from parsing ends as nullopt too.
        co_return readAnswer(*response->body, gatewayOrigin);
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<UpdateInfo> UpdateService::readAnswer(const QString &text,
                                                    const QString &gatewayOrigin)
{
    const std::optional<sj::Json> object = sj::parseObject(text);
    if (!object)
        return std::nullopt;

    const sj::Json *app = sj::field(*object, "app");
    // The type is tested first because get_ref throws on a value that is not a string.
    if (!app || !app->is_string() || app->get_ref<const std::string &>() != "velto")
        return std::nullopt;

    // A missing code stays 0, while one that yields no number rejects the whole answer.
    qint64 code = 0;
    if (const sj::Json *value = sj::field(*object, "code")) {
        const std::optional<qint64> n = sj::truncated(*value);
        if (!n)
            return std::nullopt;
        code = *n;
    }
    // With buildNumber 40, code 40 gives nothing and 41 goes on.
    if (code <= buildNumber)
        return std::nullopt;

    UpdateInfo info;
    const sj::Json *version = sj::field(*object, "version");
    info.version = version ? sj::textForm(*version) : QStringLiteral("?");
    const sj::Json *notes = sj::field(*object, "notes");
    info.notes = notes ? sj::trimmed(sj::textForm(*notes)) : QString();
    info.downloadUrl = gatewayOrigin + u'/';
    return info;
}

} // namespace velto
