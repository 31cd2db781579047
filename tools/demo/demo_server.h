#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>

namespace velto::demo {

// The account states the demo can show.
QStringList accountStates();

// The demo's answers, independent of any socket.
struct DemoAnswers {
    // The subscription body: six sample servers, one link of each kind, Persian and emoji names.
    static QByteArray subscription();
    // The account status answer for a state of accountStates().
    static QByteArray status(const QString &state);
    // The version file; announcing a newer build raises its code above the app's own.
    static QByteArray versionFile(bool newerBuild);
    // The gateway's root page, which the update dialog's download button opens.
    static QByteArray downloadPage();
};

// One request the server answered, as the demo script and the terminal menu see it.
struct Served {
    QString path;
    int status = 0;
    QString detail; // the state or update setting behind the answer
};

// A loopback server for the demo: the subscription at /s/<token>, its status at /s/status/<token>,
// and, in its gateway role, /dl/velto-version.json and /. The state is switched with
// GET /demo?state=<state> and GET /demo?update=on|off, or through select()/announce().
// GET /demo?hold=on keeps subscription requests waiting until GET /demo?hold=off, so that a
// script can photograph the app while it connects.
class DemoServer : public QObject {
    Q_OBJECT
public:
    explicit DemoServer(QString token, QObject *parent = nullptr);
    ~DemoServer() override;

    // Plain HTTP on 127.0.0.1 (port 0: a free one). False when the port cannot be had.
    bool listenHttp(quint16 port);
    // HTTPS on 127.0.0.1 with the given certificate and key (PEM files); the error text on failure.
    QString listenHttps(quint16 port, const QString &certFile, const QString &keyFile);

    quint16 httpPort() const;
    quint16 httpsPort() const;
    QString subscriptionLink() const;

    QString state() const { return m_state; }
    bool newerBuild() const { return m_newerBuild; }
    // False for a state the demo does not know.
    bool select(const QString &state);
    void announce(bool newerBuild);
    // Holding keeps subscription requests unanswered; releasing answers the waiting ones.
    void holdSubscription(bool hold);
    bool holdingSubscription() const { return m_hold; }

Q_SIGNALS:
    void served(const velto::demo::Served &request);

private:
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QString detail;
    };
    void accept(QTcpServer *server);
    void handle(QTcpSocket *socket);
    void reply(QTcpSocket *socket, const QList<QByteArray> &requestLine);
    Answer answer(const QByteArray &method, const QByteArray &target);

    QString m_token;
    QString m_state;
    bool m_newerBuild = false;
    bool m_hold = false;
    QList<QPointer<QTcpSocket>> m_held;  // with their request line as a property
    QTcpServer m_http;
    std::unique_ptr<QTcpServer> m_https;
};

} // namespace velto::demo

Q_DECLARE_METATYPE(velto::demo::Served)
