// The velto program itself, started in a network namespace of its own (only loopback exists, so
// nothing can leave the machine): during its first seconds it listens nowhere but on 127.0.0.1,
// writes nothing to its output streams and stays up.
#include "private_home.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Local addresses ("hex:port" as the kernel lists them) of the process's listening TCP sockets
// and bound UDP sockets.
QList<QByteArray> listeners(qint64 pid)
{
    QSet<QByteArray> inodes;
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries);
    const QRegularExpression socket(QStringLiteral(R"(socket:\[(\d+)\])"));
    while (fds.hasNext()) {
        const auto match = socket.match(QFile::symLinkTarget(fds.next()));
        if (match.hasMatch())
            inodes.insert(match.captured(1).toLatin1());
    }
    QList<QByteArray> found;
    for (const char *table : {"tcp", "tcp6", "udp", "udp6"}) {
        const QList<QByteArray> lines = readFile(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table))).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            if (f.size() < 10 || !inodes.contains(f[9]))
                continue;
            if (QByteArray(table).startsWith("tcp") && f[3] != "0A")
                continue;
            found << f[1];
        }
    }
    return found;
}

} // namespace

class TestAppProcess : public QObject {
    Q_OBJECT
private slots:
    void listensOnlyOnLoopback()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
        if (::geteuid() != 0 || unshare.isEmpty() || ip.isEmpty())
            QSKIP("needs root, unshare and ip to give the program a network of its own");

        QTemporaryDir root;
        QVERIFY(root.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QVERIFY(velto::test::privateHome(root.path(), env));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP")); // no system proxy backend

        QProcess app;
        app.setProcessEnvironment(env);
        // The namespace's loopback starts down; bring it up, then become the program.
        app.start(unshare, {QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                            ip + QStringLiteral(" link set lo up && exec \"$0\""), QStringLiteral(VELTO_PROGRAM)});
        QVERIFY(app.waitForStarted(5000));

        // Sample its sockets through its first seconds (the update check runs at start).
        QElapsedTimer watched;
        watched.start();
        int samples = 0;
        while (watched.elapsed() < 4000) {
            QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());
            for (const QByteArray &local : listeners(app.processId()))
                QVERIFY2(local.startsWith("0100007F:"), local.constData());
            ++samples;
            QTest::qWait(100);
        }
        QVERIFY(samples > 10);
        app.kill();
        QVERIFY(app.waitForFinished(5000));
        QCOMPARE(app.readAllStandardOutput(), QByteArray());
        QCOMPARE(app.readAllStandardError(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestAppProcess)
#include "test_app_process.moc"
