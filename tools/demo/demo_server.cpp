/*
 * Answers HTTP requests on the loopback address with made-up subscription, account and version
 * data. accept() takes a connection, handle() gathers bytes until the request head is complete,
 * and reply() gets the content from answer(), sends it, closes the connection and emits served().
 * The plain and the TLS listener share this path and one set of settings: account state, build
 * flag and hold flag. A /demo request changes these through the same setters that the program's
 * menu and options use. While the hold is on, subscription requests wait in m_held, and releasing
 * it passes them to reply().
 */
#include "demo_server.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

namespace velto::demo {

namespace {

// The 64-bit type keeps multiples in range: 50 * kGiB is 53,687,091,200, too much for an int.
constexpr qint64 kGiB = qint64(1) << 30;
// A request head larger than this is not one of ours.
constexpr qsizetype kMaxHead = 16 * 1024;

// The announcement says plainly that nothing here is real. No closing full stops: the screen
// lays its lines out left to right, which would put them at the start of a Persian sentence.
const QString kAnnounce = QStringLiteral(
    "این یک نسخهٔ نمایشی است: سرورها و حساب واقعی نیستند و هیچ ترافیکی از تونل عبور نمی‌کند");
const QString kAdminNote = QStringLiteral("این پیام ادمین فقط برای نمایش است");

// Adds the display name as the link's fragment. Percent-encoding leaves plain ASCII, with a space
// as %20, so a name can bring neither a line break nor a second '#' into the list of links.
QByteArray named(const QByteArray &link, const QString &name)
{
    return link + '#' + QUrl::toPercentEncoding(name);
}

// Covers the codes that answer() and reply() use. A new code without a case still goes out with
// its number, but with the word "Error".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
    }
}

} // namespace

// The order is also the menu's numbering, and select() accepts exactly these names. A state added
// here needs its own branch in DemoAnswers::status(), or it is sent with the active account's
// figures.
QStringList accountStates()
{
    return {QStringLiteral("active"), QStringLiteral("quota"), QStringLiteral("suspended"), QStringLiteral("expired"),
            QStringLiteral("banned")};
}

QByteArray DemoAnswers::subscription()
{
    // Hosts under the reserved .invalid name: none of these servers exists.
    QJsonObject vmess{{QStringLiteral("v"), QStringLiteral("2")},
                      {QStringLiteral("ps"), QStringLiteral("🇫🇮 فنلاند (نمایشی)")},
                      {QStringLiteral("add"), QStringLiteral("fi.demo.invalid")},
                      {QStringLiteral("port"), QStringLiteral("443")},
                      {QStringLiteral("id"), QStringLiteral("3f1c2a4e-0d5b-4c7e-9a61-2b8e5d0c7f10")},
                      {QStringLiteral("aid"), QStringLiteral("0")},
                      {QStringLiteral("scy"), QStringLiteral("auto")},
                      {QStringLiteral("net"), QStringLiteral("ws")},
                      {QStringLiteral("host"), QStringLiteral("fi.demo.invalid")},
                      {QStringLiteral("path"), QStringLiteral("/demo")},
                      {QStringLiteral("tls"), QStringLiteral("tls")},
                      {QStringLiteral("sni"), QStringLiteral("fi.demo.invalid")}};
    // The method and password are joined by a colon and encoded with the URL-safe alphabet without
    // padding, so that no '+', '/' or '=' lands in the link.
    const QByteArray ssUser = QByteArrayLiteral("chacha20-ietf-poly1305:demo-password")
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The vmess link skips named() because its name travels inside the encoded JSON, under "ps".
    // Both spellings of the Hysteria 2 scheme, hysteria2 and hy2, are in the list.
    const QList<QByteArray> links{
        named("vless://8d2f6c1a-5b3e-4f70-a9c2-1e4d7b6a0f35@de.demo.invalid:443?encryption=none&security=tls"
              "&sni=de.demo.invalid&type=ws&host=de.demo.invalid&path=%2Fdemo",
              QStringLiteral("🇩🇪 آلمان (نمایشی)")),
        named("trojan://demo-password@nl.demo.invalid:443?security=tls&sni=nl.demo.invalid",
              QStringLiteral("🇳🇱 هلند (نمایشی)")),
        "vmess://" + QJsonDocument(vmess).toJson(QJsonDocument::Compact).toBase64(),
        named("ss://" + ssUser + "@tr.demo.invalid:8388", QStringLiteral("🇹🇷 ترکیه (نمایشی)")),
        named("hysteria2://demo-password@jp.demo.invalid:443?sni=jp.demo.invalid&obfs=salamander"
              "&obfs-password=demo",
              QStringLiteral("🇯🇵 ژاپن ⚡ (نمایشی)")),
        named("hy2://demo-password@ca.demo.invalid:8443?sni=ca.demo.invalid",
              QStringLiteral("🇨🇦 کانادا 🚀 (نمایشی)")),
    };
    return links.join('\n') + '\n';
}

// The state's name is sent unchanged and the figures are chosen to fit it. Expects a name from
// accountStates(), which select() ensures for m_state.
QByteArray DemoAnswers::status(const QString &state)
{
    struct Account {
        qint64 daysLeft;
        qint64 used;
        qint64 devicesOnline;
        QString userNote;
    };
    // The active account is the starting value and the branches below replace it whole. It has
    // used 13.7 GiB: 7 * kGiB is divided by 10 last, since 7 / 10 in integers would be 0.
    Account account{23, 13 * kGiB + 7 * kGiB / 10, 1, {}};
    // The used amount equals the 50 GiB sent as "quota" below, so nothing is left although 12 days
    // remain. The expired account is the reverse: 0 days, with 19 GiB unused.
    if (state == QStringLiteral("quota"))
        account = {12, 50 * kGiB, 0, QStringLiteral("حجم این حساب نمایشی تمام شده است")};
    else if (state == QStringLiteral("suspended"))
        account = {17, 8 * kGiB, 0, {}}; // no note: the screen names the state itself
    else if (state == QStringLiteral("expired"))
        account = {0, 31 * kGiB, 0, QStringLiteral("مهلت این حساب نمایشی به پایان رسیده است")};
    else if (state == QStringLiteral("banned"))
        account = {5, 2 * kGiB, 0, QStringLiteral("دسترسی این حساب نمایشی مسدود شده است")};

    // Every state but active carries the admin note. Active sends an empty string, so the field is
    // present in each answer.
    const bool active = state == QStringLiteral("active");
    const QJsonObject answer{{QStringLiteral("state"), state},
                             {QStringLiteral("days_left"), account.daysLeft},
                             {QStringLiteral("used"), account.used},
                             {QStringLiteral("quota"), 50 * kGiB},
                             {QStringLiteral("max_ips"), 3},
                             {QStringLiteral("devices_online"), account.devicesOnline},
                             {QStringLiteral("announce"), kAnnounce},
                             {QStringLiteral("user_note"), account.userNote},
                             {QStringLiteral("admin_note"), active ? QString() : kAdminNote}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// Both variants have the same four keys, so a reader meets no missing field. The two codes must
// move along with the app's build: for an app at 7, the code 7 would announce nothing.
QByteArray DemoAnswers::versionFile(bool newerBuild)
{
    // The app is build 6; only a greater code is an update.
    const QJsonObject file =
        newerBuild ? QJsonObject{{QStringLiteral("app"), QStringLiteral("velto")},
                                 {QStringLiteral("code"), 7},
                                 {QStringLiteral("version"), QStringLiteral("1.0.6")},
                                 {QStringLiteral("notes"),
                                  QStringLiteral("این به‌روزرسانی نمایشی است و فقط برای نشان دادن این پنجره اعلام شده؛ "
                                                 "دکمهٔ دانلود صفحهٔ نمایشی سرور محلی را باز می‌کند")}}
                   : QJsonObject{{QStringLiteral("app"), QStringLiteral("velto")},
                                 {QStringLiteral("code"), 6},
                                 {QStringLiteral("version"), QStringLiteral("1.0.5")},
                                 {QStringLiteral("notes"), QString()}};
    return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

// toUtf8() makes the bytes match the charset named both in the page and in the Content-Type header
// that answer() sets.
QByteArray DemoAnswers::downloadPage()
{
    return QStringLiteral("<!doctype html><html lang=\"fa\" dir=\"rtl\"><meta charset=\"utf-8\">"
                          "<title>Velto demo</title><h1>Velto — نمایشی</h1>"
                          "<p>این صفحهٔ نمایشی است؛ اینجا چیزی برای دانلود نیست.</p>"
                          "<p>This is the demo server; there is nothing to download here.</p></html>\n")
        .toUtf8();
}

// Starts with a name from accountStates(), so status requests have a valid state even if select()
// is never called.
DemoServer::DemoServer(QString token, QObject *parent)
    : QObject(parent), m_token(std::move(token)), m_state(QStringLiteral("active"))
{
    connect(&m_http, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(&m_http); });
}

DemoServer::~DemoServer() = default;

// Binding to the loopback address keeps other machines from connecting.
bool DemoServer::listenHttp(quint16 port)
{
    return m_http.listen(QHostAddress::LocalHost, port);
}

// Returns an empty string on success. The new listener is stored in m_https only after it listens,
// so each failure on the way leaves that member as it was.
QString DemoServer::listenHttps(quint16 port, const QString &certFile, const QString &keyFile)
{
    QFile certIn(certFile);
    QFile keyIn(keyFile);
    if (!certIn.open(QIODevice::ReadOnly) || !keyIn.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the certificate or its key");
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certIn.readAll(), QSsl::Pem);
    const QByteArray keyPem = keyIn.readAll();
    // QSslKey must be told the algorithm and is null if the PEM does not fit it. Elliptic curve is
    // tried first, then RSA; a key of another kind ends in the error below.
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull())
        return QStringLiteral("the certificate or its key is not readable PEM");

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The file may hold intermediate certificates after the server's own; the whole list is sent
    // to clients.
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    // On the server side this means that clients are not asked for a certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(config);
    // The handler needs a pointer that stays good after the unique_ptr is moved into m_https. If
    // listen() fails, the server is destroyed on return and its connection goes with it.
    QTcpServer *raw = server.get();
    connect(raw, &QTcpServer::pendingConnectionAvailable, this, [this, raw] { accept(raw); });
    if (!server->listen(QHostAddress::LocalHost, port))
        return server->errorString();
    m_https = std::move(server);
    return {};
}

quint16 DemoServer::httpPort() const
{
    return m_http.serverPort();
}

quint16 DemoServer::httpsPort() const
{
    return m_https ? m_https->serverPort() : 0;
}

// Uses the port actually bound, so call it only after listenHttp() has succeeded; before that the
// port reads 0.
QString DemoServer::subscriptionLink() const
{
    return QStringLiteral("http://127.0.0.1:%1/s/%2").arg(httpPort()).arg(m_token);
}

// An unknown name changes nothing. A known one is not pushed to anybody: clients see it in their
// next status answer.
bool DemoServer::select(const QString &state)
{
    if (!accountStates().contains(state))
        return false;
    m_state = state;
    return true;
}

void DemoServer::announce(bool newerBuild)
{
    m_newerBuild = newerBuild;
}

// Turning the hold on affects requests that arrive from then on. Turning it off answers the
// waiting ones in the order they came, and does nothing if none wait.
void DemoServer::holdSubscription(bool hold)
{
    m_hold = hold;
    if (hold)
        return;
    // The list is emptied before the first reply, so a slot of served() that calls back in here
    // cannot answer the same sockets again.
    const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
    // A client may have given up while waiting. The pointer is null once its socket is deleted,
    // and the state check covers the time between the disconnect and that deletion.
    for (const QPointer<QTcpSocket> &socket : held)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            reply(socket, socket->property("request").value<QList<QByteArray>>());
}

void DemoServer::accept(QTcpServer *server)
{
    // Takes every queued connection. A later signal for one already taken finds the queue empty
    // and does nothing.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // Moves the socket from the listener's ownership to this object's; it normally deletes
        // itself earlier, on disconnect.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Covers an error that leaves the socket unconnected without a disconnected signal. If
        // both handlers run, the second deleteLater() does no harm.
        connect(socket, &QTcpSocket::errorOccurred, socket, [socket] {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
        // Bytes may have arrived before readyRead was connected, and no further signal would
        // announce them.
        if (socket->bytesAvailable() > 0)
            handle(socket);
    }
}

// Runs at each arrival of bytes. The partial head and the answered mark are properties of the
// socket, so they vanish with it and need no table.
void DemoServer::handle(QTcpSocket *socket)
{
    // One request per connection: later bytes are ignored, and a held request is not queued twice.
    if (socket->property("answered").toBool())
        return;
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    // The blank line ends the head. "GET / HTTP/1.1" with half a header after it gives -1 and is
    // kept; the next bytes are joined to it and searched again.
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > kMaxHead)
            socket->abort();
        else
            socket->setProperty("head", head);
        return;
    }
    socket->setProperty("answered", true);

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // Only the subscription path is held, whatever its query. Status and /demo are still answered,
    // otherwise the request that ends the hold would wait as well.
    if (m_hold && requestLine.size() == 3
        && QUrl(QString::fromLatin1(requestLine.at(1))).path() == QStringLiteral("/s/") + m_token) {
        socket->setProperty("request", QVariant::fromValue(requestLine));
        m_held.append(socket);
        return;
    }
    reply(socket, requestLine);
}

// value() yields an empty array for a missing part, so a malformed line is read without going out
// of range and gets the 400.
void DemoServer::reply(QTcpSocket *socket, const QList<QByteArray> &requestLine)
{
    const QByteArray method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const Answer reply = requestLine.size() == 3 ? answer(method, target) : Answer{400, "text/plain", "bad request\n", {}};

    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    // HEAD gets the same headers as GET, including the length of the body it is not sent. That
    // length counts UTF-8 bytes, not characters.
    if (method != "HEAD")
        response += reply.body;
    socket->write(response);
    // Closes only after the written bytes have gone out; abort() would discard them. The
    // disconnected signal then deletes the socket.
    socket->disconnectFromHost();

    // Refused requests are reported too. The path comes without its query, so the settings made
    // through /demo appear in the detail instead.
    Q_EMIT served({QUrl(QString::fromLatin1(target)).path(), reply.status, reply.detail});
}

// Paths are compared whole, so a wrong token gets the same 404 as an unknown path. The detail is
// filled in for status, version file and accepted /demo requests, and left empty for the rest.
DemoServer::Answer DemoServer::answer(const QByteArray &method, const QByteArray &target)
{
    if (method != "GET" && method != "HEAD")
        return {405, "text/plain", "only GET\n", {}};
    const QUrl url(QString::fromLatin1(target));
    const QString path = url.path();
    const QByteArray json = "application/json; charset=utf-8";

    if (path == QStringLiteral("/s/") + m_token)
        return {200, "text/plain; charset=utf-8", DemoAnswers::subscription(), {}};
    if (path == QStringLiteral("/s/status/") + m_token)
        return {200, json, DemoAnswers::status(m_state), m_state};
    if (path == QStringLiteral("/dl/velto-version.json"))
        return {200, json, DemoAnswers::versionFile(m_newerBuild),
                m_newerBuild ? QStringLiteral("newer") : QStringLiteral("current")};
    if (path == QStringLiteral("/"))
        return {200, "text/html; charset=utf-8", DemoAnswers::downloadPage(), {}};
    // The parameters are optional and are applied in the order state, update, hold. A bad value
    // stops there and keeps what came before: state=quota with update=maybe answers 400, yet the
    // account is now quota. Without parameters the request just reports the settings.
    if (path == QStringLiteral("/demo")) {
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("state")) && !select(query.queryItemValue(QStringLiteral("state"))))
            return {400, "text/plain", "unknown state; one of: " + accountStates().join(u' ').toUtf8() + '\n', {}};
        if (query.hasQueryItem(QStringLiteral("update"))) {
            const QString update = query.queryItemValue(QStringLiteral("update"));
            if (update != QStringLiteral("on") && update != QStringLiteral("off"))
                return {400, "text/plain", "update is on or off\n", {}};
            announce(update == QStringLiteral("on"));
        }
        if (query.hasQueryItem(QStringLiteral("hold"))) {
            const QString hold = query.queryItemValue(QStringLiteral("hold"));
            if (hold != QStringLiteral("on") && hold != QStringLiteral("off"))
                return {400, "text/plain", "hold is on or off\n", {}};
            // Switching the hold off replies to the waiting sockets inside this call, before the
            // answer to this request is written.
            holdSubscription(hold == QStringLiteral("on"));
        }
        const QString now = QStringLiteral("state=%1 update=%2 hold=%3")
                                .arg(m_state, m_newerBuild ? QStringLiteral("on") : QStringLiteral("off"),
                                     m_hold ? QStringLiteral("on") : QStringLiteral("off"));
        return {200, "text/plain; charset=utf-8", now.toUtf8() + '\n', now};
    }
    return {404, "text/plain", "not found\n", {}};
}

} // namespace velto::demo
