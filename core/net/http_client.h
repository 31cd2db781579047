#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace velto {

// Body caps: a subscription may be large, a status or update answer never is.
inline constexpr qint64 kSubscriptionBodyCap = qint64(64) << 20;
inline constexpr qint64 kServiceBodyCap = qint64(1) << 20;

struct HttpRequest {
    QUrl url;
    QByteArray userAgent;
    // One limit on the whole exchange, from sending until the last body byte.
    std::chrono::milliseconds deadline{10000};
    qint64 maxBodyBytes = kServiceBodyCap;
    // False: the body comes as received (HttpResponse::bytes), for a caller that decodes it off
    // the UI thread (bodyAsUtf8); a subscription is megabytes.
    bool decode = true;
};

struct HttpResponse {
    int status = 0;
    // The body as text by the response's charset; nullopt when the bytes break that charset.
    // Unset when the request asked for the bytes.
    std::optional<QString> body;
    // Only when the request asked for them: the body as received and its Content-Type.
    QByteArray bytes;
    QByteArray contentType;
};

// GET over the network, never through a proxy (the system proxy may point at our own core).
// At most 5 redirects, only to http or https.
class HttpClient {
public:
    // nullopt when no complete answer arrived: no connection, deadline passed, too many or
    // refused redirects, body over the cap, connection lost mid-body, a URL that is not http(s).
    static QCoro::Task<std::optional<HttpResponse>> get(HttpRequest request);

    // The charset rule, exposed for the services and tests: the declared charset (UTF-8,
    // ISO-8859-1, US-ASCII by their registered names and aliases); UTF-8 for "application/json"
    // without one; Latin-1 otherwise. nullopt for malformed UTF-8 or non-ASCII under US-ASCII.
    static std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType);
    // What decodeBody gives, as UTF-8: the bytes themselves when they are all ASCII (every
    // charset reads those alike), without the two conversions. Any thread.
    static std::optional<QByteArray> bodyAsUtf8(const QByteArray &body, const QByteArray &contentType);
};

} // namespace velto
