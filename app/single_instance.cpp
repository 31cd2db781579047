#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace velto {
namespace {

// One line of compact JSON each way: the arguments, then "ok".
constexpr qsizetype kMaxMessage = 64 * 1024;
constexpr int kClientDeadlineMs = 5000;
const QByteArray kAnswer = "ok\n";

} // namespace

SingleInstance::SingleInstance(const QString &folder, QString name, QObject *parent)
    : QObject(parent), m_lock(QDir(folder).filePath(QStringLiteral("instance.lock"))), m_name(std::move(name))
{
    // A live owner keeps its lock however long it runs; only a dead one's lock is stale.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::nameFor(const QString &folder)
{
    const QByteArray hash = QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("velto-") + QString::fromLatin1(hash.toHex().left(24));
}

bool SingleInstance::claim()
{
    if (!m_lock.tryLock(0))
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock: a socket left by a crashed run is stale.
    QLocalServer::removeServer(m_name);
    QObject::connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    // Without the socket a later start cannot reach us, but the lock still keeps it from running.
    m_server->listen(m_name);
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A client that never finishes its line is dropped.
        QTimer::singleShot(kClientDeadlineMs, socket, [socket] { socket->abort(); socket->deleteLater(); });
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->property("done").toBool())
                return;
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage)
                    socket->abort();
                return;
            }
            socket->setProperty("done", true);
            const QJsonArray list = QJsonDocument::fromJson(socket->readLine(kMaxMessage)).array();
            QStringList arguments;
            for (const QJsonValue &value : list)
                arguments << value.toString();
            socket->write(kAnswer);
            socket->flush();
            socket->disconnectFromServer();
            emit activated(arguments);
        });
    }
}

bool SingleInstance::handOver(const QStringList &arguments, std::chrono::milliseconds deadline)
{
    QDeadlineTimer timer(deadline);
    QLocalSocket socket;
    // The running one may still be on its way to listening.
    while (true) {
        socket.connectToServer(m_name);
        if (socket.waitForConnected(int(std::max<qint64>(0, timer.remainingTime()))))
            break;
        if (timer.hasExpired())
            return false;
        QThread::msleep(50);
    }
    const QByteArray line = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
    socket.write(line);
    if (!socket.waitForBytesWritten(int(std::max<qint64>(0, timer.remainingTime()))))
        return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (timer.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(0, timer.remainingTime()))))
            return false;
        answer += socket.readAll();
    }
    return answer == kAnswer;
}

} // namespace velto
