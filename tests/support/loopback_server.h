#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <chrono>

namespace velto::test {

// What the server answers on one path.
struct Route {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // e.g. {"Content-Type", "text/plain; charset=utf-8"}
    QByteArray body;

    // Waits before the status line is sent.
    std::chrono::milliseconds headerDelay{0};
    // Trickling: the body goes out in pieces of chunkBytes with chunkDelay between them.
    int chunkBytes = 0;
    std::chrono::milliseconds chunkDelay{0};
    // Declares the full Content-Length, sends half the body, then resets the connection (RST).
    bool resetMidBody = false;
    // Sends body bytes without end (no Content-Length) until the client goes away.
    bool endless = false;
    // Leave out Content-Length (the body then ends when the connection closes).
    bool contentLength = true;

    static Route text(int status, QByteArray body, QByteArray contentType = {});
    static Route redirect(const QString &location, int status = 302);
};

// One request as the server read it.
struct SeenRequest {
    QByteArray method;
    QByteArray target; // path with query, as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

// A small HTTP/1.1 server on 127.0.0.1 with canned routes; one request per connection.
// Unknown paths get 404.
class LoopbackServer : public QObject {
    Q_OBJECT
public:
    explicit LoopbackServer(QObject *parent = nullptr);
    ~LoopbackServer() override;

    // Listens on 127.0.0.1 on a free port; false when that fails.
    bool listen();
    quint16 port() const;
    // http://127.0.0.1:<port><pathAndQuery>
    QUrl url(const QString &pathAndQuery) const;

    // Routes match the request path (query ignored).
    void setRoute(const QString &path, Route route);
    void clearRoutes();
    // A chain of `hops` redirects: <prefix>/1 -> <prefix>/2 -> ... -> finalPath. Returns the
    // chain's first path.
    QString addRedirectChain(const QString &prefix, int hops, const QString &finalPath);

    QList<SeenRequest> requests() const { return m_requests; }
    int hits(const QString &path) const;
    // Connections still open (a client that gave up closes its end).
    int openConnections() const;

private:
    void accept();

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QList<SeenRequest> m_requests;
    friend class LoopbackConnection;
};

} // namespace velto::test
