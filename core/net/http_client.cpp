#include "http_client.h"

#include "utf8.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <string_view>

namespace velto {

namespace {

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Whether the reply is the server's final answer. Qt reports some answers as errors: a 407 as a
// proxy error (no proxy is ever used here, so only the server can have sent it), a 3xx without
// Location as an unknown protocol, 401, 404 and 5xx as content and server errors. A status other
// than 200 is an answer whatever Qt made of it, unless the connection itself failed (refused,
// lost, too many redirects) or a redirect was refused (its Location names another scheme). A 200
// counts only when its body arrived whole.
bool isFinalAnswer(QNetworkReply::NetworkError error, int status, bool refusedRedirect)
{
    if (error == QNetworkReply::NoError)
        return true;
    const bool connectionFailed = int(error) < 100;
    return status != 200 && !connectionFailed && !refusedRedirect;
}

// One exchange. The coroutine waits for done(), which is always queued, so it never resumes
// inside one of the reply's signals and may delete the exchange right away.
class Exchange : public QObject {
    Q_OBJECT
public:
    explicit Exchange(const HttpRequest &request) : m_cap(request.maxBodyBytes), m_decode(request.decode)
    {
        m_manager.setProxy(QNetworkProxy::NoProxy);

        QNetworkRequest networkRequest(request.url);
        networkRequest.setRawHeader("User-Agent", request.userAgent);
        // Qt's default policy (no https to http). A user-verified policy would be the natural
        // place for the scheme check, but Qt 6.4 resends the request in a loop when the server
        // closes the connection while the verdict is pending; redirected() is early enough.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::NoLessSafeRedirectPolicy);
        networkRequest.setMaximumRedirectsAllowed(5);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &Exchange::fail);
        m_deadline.start(request.deadline);

        m_reply = m_manager.get(networkRequest);
        connect(m_reply, &QNetworkReply::redirected, this, &Exchange::onRedirected);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Exchange::onMetaData);
        connect(m_reply, &QNetworkReply::readyRead, this, &Exchange::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &Exchange::onFinished);
    }

    std::optional<HttpResponse> takeResult() { return std::move(m_result); }

Q_SIGNALS:
    void done();

private:
    void fail()
    {
        m_failed = true;
        m_body.clear();
        if (!m_reply->isFinished())
            m_reply->abort();
        onFinished();
    }

    void onRedirected(const QUrl &target)
    {
        if (!isWebUrl(m_reply->url().resolved(target)))
            fail();
    }

    void onMetaData()
    {
        bool known = false;
        const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > m_cap && !isRedirect())
            fail();
        else if (known && declared > m_body.capacity() && !isRedirect())
            m_body.reserve(declared); // one allocation, not a doubling one that may end twice as large
    }

    void onReadyRead()
    {
        if (m_failed)
            return;
        m_body += m_reply->readAll();
        if (m_body.size() > m_cap)
            fail();
    }

    bool isRedirect() const
    {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 300 && status < 400
            && !m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull();
    }

    void onFinished()
    {
        if (m_finishing)
            return;
        m_finishing = true;
        m_deadline.stop();
        if (!m_failed) {
            m_body += m_reply->readAll();
            const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A final status below 200 means Qt lost the answer (seen with a connection closed
            // during a redirect); that is no answer.
            if (m_body.size() <= m_cap && status.isValid() && status.toInt() >= 200
                && isFinalAnswer(m_reply->error(), status.toInt(),
                                 m_reply->hasRawHeader("Location"))) {
                HttpResponse response;
                response.status = status.toInt();
                if (m_decode) {
                    response.body = HttpClient::decodeBody(m_body, m_reply->rawHeader("Content-Type"));
                } else {
                    response.bytes = std::move(m_body);
                    response.contentType = m_reply->rawHeader("Content-Type");
                }
                m_result = std::move(response);
            }
        }
        m_body.clear();
        QMetaObject::invokeMethod(this, &Exchange::done, Qt::QueuedConnection);
    }

    QNetworkAccessManager m_manager;
    QTimer m_deadline;
    QNetworkReply *m_reply = nullptr;
    const qint64 m_cap;
    const bool m_decode;
    QByteArray m_body;
    bool m_failed = false;
    bool m_finishing = false;
    std::optional<HttpResponse> m_result;
};

enum class Charset { Utf8, Latin1, Ascii, Unknown };

Charset charsetByName(const QByteArray &name)
{
    // Registered names and aliases.
    static const QList<QByteArray> utf8 = {"utf-8", "csutf8"};
    static const QList<QByteArray> latin1 = {"iso-8859-1", "iso_8859-1:1987", "iso-ir-100", "iso_8859-1",
                                             "latin1", "l1", "ibm819", "cp819", "csisolatin1"};
    static const QList<QByteArray> ascii = {"us-ascii", "iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986",
                                            "iso_646.irv:1991", "iso646-us", "us", "ibm367", "cp367", "csascii"};
    const QByteArray lower = name.toLower();
    if (utf8.contains(lower))
        return Charset::Utf8;
    if (latin1.contains(lower))
        return Charset::Latin1;
    if (ascii.contains(lower))
        return Charset::Ascii;
    return Charset::Unknown;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Keep a leading byte-order mark as U+FEFF; the readers trim it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> HttpClient::decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    std::optional<QByteArray> charset;
    for (qsizetype i = 1; i < parts.size() && !charset; ++i) {
        const qsizetype eq = parts[i].indexOf('=');
        if (eq < 0 || parts[i].left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parts[i].mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        charset = value;
    }

    Charset kind = Charset::Unknown;
    if (charset)
        kind = charsetByName(*charset);
    else if (mediaType == "application/json")
        kind = Charset::Utf8;

    switch (kind) {
    case Charset::Utf8:
        return strictUtf8(body);
    case Charset::Ascii:
        for (const char byte : body)
            if (static_cast<unsigned char>(byte) > 0x7f)
                return std::nullopt;
        return QString::fromLatin1(body);
    case Charset::Latin1:
    case Charset::Unknown:
        break;
    }
    return QString::fromLatin1(body);
}

std::optional<QByteArray> HttpClient::bodyAsUtf8(const QByteArray &body, const QByteArray &contentType)
{
    // Every charset reads ASCII alike.
    if (asciiPrefixLength(std::string_view(body.constData(), std::size_t(body.size()))) == std::size_t(body.size()))
        return body;
    const std::optional<QString> text = decodeBody(body, contentType);
    if (!text)
        return std::nullopt;
    return text->toUtf8();
}

QCoro::Task<std::optional<HttpResponse>> HttpClient::get(HttpRequest request)
{
    // Only the web: file:, data: and the like never leave through here.
    if (!isWebUrl(request.url) || request.url.isRelative())
        co_return std::nullopt;

    auto *exchange = new Exchange(request);
    co_await qCoro(exchange, &Exchange::done);
    std::optional<HttpResponse> result = exchange->takeResult();
    exchange->deleteLater();
    co_return std::move(result);
}

} // namespace velto

#include "http_client.moc"
