#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalServer;

namespace velto {

// One Velto per user. The first start holds a lock file in the user's folder and listens on a
// local socket of the user's alone; a later start finds the lock taken and hands its arguments to
// the first, which raises its window. The lock, not the socket, decides: a lock whose owner has
// died is taken over, so a crash never blocks the next start.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `folder`: a folder of the user's alone (it holds the lock); `name`: the socket, per user.
    SingleInstance(const QString &folder, QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when no other Velto of this user runs: this one then answers later starts.
    bool claim();
    // For a start that could not claim: hands `arguments` to the running one and waits, at most
    // `deadline`, for its answer. True when it took them.
    bool handOver(const QStringList &arguments, std::chrono::milliseconds deadline);

    // The socket name for a folder: the same for every start of one user.
    static QString nameFor(const QString &folder);

signals:
    // A later start has handed over its arguments.
    void activated(const QStringList &arguments);

private:
    void onConnection();

    QLockFile m_lock;
    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace velto
