/*
 * Answers HTTP requests on the loopback interface from a table of routes, so that a client can
 * meet slow, cut-off, endless or redirected responses. Each accepted socket goes to a
 * LoopbackConnection, which collects the request head, logs it in the server's list, copies the
 * matching route and moves through the phases Request, Headers, Body and Done. One timer serves
 * both the wait before the headers and the waits between pieces of the body; otherwise
 * bytesWritten asks for more. All of it hangs on Qt signals, so the server's thread has to run an
 * event loop while a client waits.
 */
#include "loopback_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace velto::test {

Route Route::text(int status, QByteArray body, QByteArray contentType)
{
    Route route;
    route.status = status;
    route.body = std::move(body);
    // An empty type adds no header at all, so a response without a Content-Type can be served too.
    if (!contentType.isEmpty())
        route.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    return route;
}

Route Route::redirect(const QString &location, int status)
{
    Route route;
    route.status = status;
    route.headers.append({QByteArrayLiteral("Location"), location.toUtf8()});
    return route;
}

// Codes not listed still get a well-formed status line: 418 goes out as "HTTP/1.1 418 Status".
static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Serves one request on one socket, then closes.
class LoopbackConnection : public QObject {
public:
    LoopbackConnection(LoopbackServer *server, QTcpSocket *socket)
        : QObject(server), m_server(server), m_socket(socket)
    {
        // The socket arrives as a child of the QTcpServer. Taking it over ties it to this object,
        // so the deleteLater on disconnect frees both.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &LoopbackConnection::readRequest);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(socket, &QTcpSocket::bytesWritten, this, &LoopbackConnection::pump);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &LoopbackConnection::step);
    }

    bool isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

private:
    enum class Phase { Request, Headers, Body, Done };

    // Runs once for each arrival of data, since the head may come in fragments; nothing is parsed
    // until the blank line that ends it is in the buffer.
    void readRequest()
    {
        if (m_phase != Phase::Request) {
            m_socket->readAll();
            return;
        }
        m_buffer += m_socket->readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off. "GET /a?b=1 HTTP/1.1" gives the method "GET" and the target "/a?b=1"; value()
        // yields an empty array for a missing part.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        SeenRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // Logged before the route is looked up or any delay starts, so requests() and hits() also
        // count a 404 and a client that leaves before its answer.
        m_server->m_requests.append(request);

        QByteArray path = request.target;
        if (const qsizetype q = path.indexOf('?'); q >= 0)
            path.truncate(q);
        const QString key = QString::fromUtf8(path);
        // The connection keeps its own copy, so setRoute() or clearRoutes() during a slow response
        // doesn't change what is still to be sent.
        m_route = m_server->m_routes.contains(key) ? m_server->m_routes.value(key)
                                                   : Route::text(404, "not found", "text/plain");
        m_phase = Phase::Headers;
        if (m_route.headerDelay.count() > 0)
            m_timer.start(m_route.headerDelay);
        else
            step();
    }

    // Reached directly or from the timer. In Headers it sends the head and goes straight on to the
    // body; in Body it resumes after a chunk delay.
    void step()
    {
        if (m_phase == Phase::Headers) {
            sendHeaders();
            m_phase = Phase::Body;
        }
        if (m_phase == Phase::Body)
            pump();
    }

    void sendHeaders()
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_route.status) + ' ' + reasonPhrase(m_route.status) + "\r\n";
        for (const auto &[name, value] : m_route.headers)
            head += name + ": " + value + "\r\n";
        if (m_route.contentLength && !m_route.endless)
            head += "Content-Length: " + QByteArray::number(m_route.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
    }

    // Writes the next piece of the body; driven by bytesWritten and the chunk timer.
    void pump()
    {
        // While the timer runs, a bytesWritten signal must change nothing; the timeout carries on
        // with the body. The phase check also stops late signals after Done.
        if (m_phase != Phase::Body || m_timer.isActive())
            return;
        if (m_route.endless) {
            // Tops up by 64 KiB only while less than 256 KiB is queued, so a client that reads
            // slowly can't make the queue grow without bound.
            if (m_socket->bytesToWrite() < (256 << 10))
                m_socket->write(QByteArray(64 << 10, 'x'));
            return;
        }
        // Integer division: a body of 5 bytes is cut after 2.
        const qsizetype limit = m_route.resetMidBody ? m_route.body.size() / 2 : m_route.body.size();
        if (m_sent >= limit) {
            if (m_route.resetMidBody && m_socket->bytesToWrite() > 0)
                return; // reset only once the half body is out
            m_phase = Phase::Done;
            if (m_route.resetMidBody)
                reset();
            else
                m_socket->disconnectFromHost(); // after the pending bytes
            return;
        }
        // With chunkBytes 4, a body of 10 bytes is written as 4, 4 and 2; with chunkBytes 0 the
        // whole rest goes in one piece.
        const qsizetype piece = m_route.chunkBytes > 0 ? qMin<qsizetype>(m_route.chunkBytes, limit - m_sent) : limit - m_sent;
        m_socket->write(m_route.body.mid(m_sent, piece));
        m_sent += piece;
        if (m_sent >= limit && !m_route.resetMidBody) {
            m_phase = Phase::Done;
            m_socket->disconnectFromHost();
            return;
        }
        if (m_route.chunkDelay.count() > 0 && m_sent < limit) {
            m_socket->flush();
            m_timer.start(m_route.chunkDelay);
        }
    }

    // Closes with RST instead of FIN: linger on, timeout zero.
    void reset()
    {
        linger option{};
        option.l_onoff = 1;
        option.l_linger = 0;
        ::setsockopt(m_socket->socketDescriptor(), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char *>(&option), sizeof option);
        // abort() closes the descriptor at once, so the option has to be set before it. It also
        // drops unsent bytes, which is why pump() waits for the queue to empty first.
        m_socket->abort();
    }

    QPointer<LoopbackServer> m_server;
    QTcpSocket *m_socket;
    QTimer m_timer;
    QByteArray m_buffer;
    Route m_route;
    Phase m_phase = Phase::Request;
    qsizetype m_sent = 0;
};

LoopbackServer::LoopbackServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::accept);
}

LoopbackServer::~LoopbackServer() = default;

bool LoopbackServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackServer::port() const
{
    return m_server.serverPort();
}

QUrl LoopbackServer::url(const QString &pathAndQuery) const
{
    // The port is 0 until listen() has succeeded, so build addresses only after that. The path is
    // filled in last, so percent escapes in it aren't taken for placeholders.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery));
}

void LoopbackServer::setRoute(const QString &path, Route route)
{
    m_routes.insert(path, std::move(route));
}

void LoopbackServer::clearRoutes()
{
    m_routes.clear();
}

// With prefix "/r", 3 hops and "/end", this sets /r/1 to /r/2, /r/2 to /r/3 and /r/3 to /end, and
// returns "/r/1". With 0 hops it sets nothing and returns finalPath. The route for finalPath
// itself is left to the caller.
QString LoopbackServer::addRedirectChain(const QString &prefix, int hops, const QString &finalPath)
{
    for (int i = 1; i <= hops; ++i) {
        const QString next = i == hops ? finalPath : prefix + QLatin1Char('/') + QString::number(i + 1);
        setRoute(prefix + QLatin1Char('/') + QString::number(i), Route::redirect(next));
    }
    return hops > 0 ? prefix + QStringLiteral("/1") : finalPath;
}

int LoopbackServer::hits(const QString &path) const
{
    int count = 0;
    for (const SeenRequest &request : m_requests) {
        QByteArray target = request.target;
        if (const qsizetype q = target.indexOf('?'); q >= 0)
            target.truncate(q);
        if (QString::fromUtf8(target) == path)
            ++count;
    }
    return count;
}

int LoopbackServer::openConnections() const
{
    int count = 0;
    // LoopbackConnection has no Q_OBJECT, hence dynamic_cast. One that waits for its deleteLater
    // is still a child, but its socket is no longer connected, so it isn't counted.
    for (QObject *child : children())
        if (auto *connection = dynamic_cast<LoopbackConnection *>(child); connection && connection->isOpen())
            ++count;
    return count;
}

void LoopbackServer::accept()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new LoopbackConnection(this, socket);
}

} // namespace velto::test
