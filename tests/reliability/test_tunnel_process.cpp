// The tunnel in a process of its own, as the app runs it: killed while connected, its core dies
// with it and the next start switches the proxy off; secrets stay in the core's configuration and
// the store; nothing listens beyond 127.0.0.1.
#include "loopback_server.h"
#include "private_home.h"
#include "process_probe.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace velto::test;

namespace {

// Known values that must show up nowhere but where they belong.
const QByteArray kPassword = "pw-MARKER-7f3c9a1e";
const QByteArray kToken = "tokMARKER5d2b8e";

QList<QByteArray> commandLine(qint64 pid)
{
    QByteArray raw = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (raw.endsWith('\0'))
        raw.chop(1);
    return raw.split('\0');
}

// "address:port" of every listening TCP socket and bound UDP socket that the process holds.
QStringList listeningAddresses(qint64 pid)
{
    QSet<QByteArray> inodes;
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries);
    while (fds.hasNext()) {
        const QString target = QFile::symLinkTarget(fds.next());
        const auto match = QRegularExpression(QStringLiteral(R"(socket:\[(\d+)\])")).match(target);
        if (match.hasMatch())
            inodes.insert(match.captured(1).toLatin1());
    }
    QStringList found;
    for (const char *table : {"tcp", "tcp6", "udp", "udp6"}) {
        const bool tcp = QByteArray(table).startsWith("tcp");
        const QList<QByteArray> lines = readFile(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table))).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            if (f.size() < 10 || !inodes.contains(f[9]))
                continue;
            if (tcp && f[3] != "0A") // LISTEN
                continue;
            const QList<QByteArray> local = f[1].split(':');
            QString address;
            if (local[0].size() == 8) {
                const quint32 raw = local[0].toUInt(nullptr, 16);
                address = QStringLiteral("%1.%2.%3.%4").arg(raw & 0xff).arg(raw >> 8 & 0xff).arg(raw >> 16 & 0xff).arg(raw >> 24);
            } else {
                address = QStringLiteral("[") + QString::fromLatin1(local[0]) + QStringLiteral("]");
            }
            found << address + QLatin1Char(':') + QString::number(local[1].toUInt(nullptr, 16));
        }
    }
    return found;
}

// Every "listen"-like value anywhere in the core's configuration.
void collectListenValues(const nlohmann::ordered_json &node, QStringList &out)
{
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            if ((it.key() == "listen" || it.key() == "external_controller") && it->is_string())
                out << QString::fromStdString(it->get<std::string>());
            collectListenValues(*it, out);
        }
    } else if (node.is_array()) {
        for (const auto &child : node)
            collectListenValues(child, out);
    }
}

} // namespace

class TestTunnelProcess : public QObject {
    Q_OBJECT
    QTemporaryDir m_root;
    QProcessEnvironment m_env;
    LoopbackServer m_server;

    QString path(const QString &relative) const { return m_root.filePath(relative); }

    QString lastProxyMode() const
    {
        QString mode;
        for (const QByteArray &line : readFile(path(QStringLiteral("gsettings.log"))).split('\n'))
            if (line.startsWith("set org.gnome.system.proxy mode "))
                mode = QString::fromLatin1(line.mid(32));
        return mode;
    }

    QString runHost(const QStringList &arguments)
    {
        QProcess host;
        host.setProcessEnvironment(m_env);
        host.start(QStringLiteral(TUNNEL_HOST), arguments);
        [&] { QVERIFY(host.waitForFinished(30000)); QCOMPARE(host.exitCode(), 0); }();
        return QString::fromLatin1(host.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_root.isValid());
        m_env = QProcessEnvironment::systemEnvironment();
        QVERIFY(privateHome(m_root.path(), m_env));
        QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("bin")));

        // The core, found on the search path as the app looks for it; a proxy tool that records.
        QVERIFY(QFile::link(QStringLiteral(FAKE_CORE), path(QStringLiteral("bin/sing-box"))));
        QFile tool(path(QStringLiteral("bin/gsettings")));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        // It answers reads as a user without a proxy would have it, and records writes.
        tool.write("#!/bin/sh\nif [ \"$1\" = get ]; then [ \"$3\" = mode ] && echo \"'none'\" || echo \"''\"; exit 0; fi\n"
                   "echo \"$*\" >> \"$GSETTINGS_RECORD\"\n");
        tool.close();
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        m_env.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        m_env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        m_env.insert(QStringLiteral("GSETTINGS_RECORD"), path(QStringLiteral("gsettings.log")));
        m_env.insert(QStringLiteral("FAKE_CORE_RECORD"), path(QStringLiteral("core.log")));
        for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            m_env.remove(QLatin1String(name));

        QVERIFY(m_server.listen());
        m_server.setRoute(QStringLiteral("/s/") + QLatin1String(kToken),
                          Route::text(200, "trojan://" + kPassword + "@a.example:443#one\n"
                                           "ss://aes-128-gcm:" + kPassword + "@b.example:8388#two\n", "text/plain"));
        QCOMPARE(runHost({QStringLiteral("save"), m_server.url(QStringLiteral("/s/") + QLatin1String(kToken)).toString()}), QString());
    }

    // The socket lister below sees a listener where there is one: this test's own server.
    void socketListerSeesListeners()
    {
        QVERIFY(listeningAddresses(::getpid()).contains(QStringLiteral("127.0.0.1:%1").arg(m_server.port())));
    }

    void killedWhileConnected()
    {
        QProcess host;
        host.setProcessEnvironment(m_env);
        host.start(QStringLiteral(TUNNEL_HOST), {QStringLiteral("connect")});
        QVERIFY(host.waitForStarted(5000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += host.readAllStandardOutput()).contains('\n'), 30000);
        QCOMPARE(said.trimmed(), QByteArray("state 2")); // connected

        // The core: one "run" call, with nothing on its command line but the file's path.
        qint64 corePid = 0;
        for (const QByteArray &line : readFile(path(QStringLiteral("core.log"))).split('\n'))
            if (line.contains("\trun\t"))
                corePid = line.split('\t').value(0).toLongLong();
        QVERIFY(corePid > 0);
        QVERIFY(!processGone(corePid));
        const QString config = path(QStringLiteral("run/velto/config.json"));
        QCOMPARE(commandLine(corePid).mid(1), (QList<QByteArray>{"run", "-c", QFile::encodeName(config)}));
        QCOMPARE(lastProxyMode(), QStringLiteral("'manual'"));

        // Secrets: only the core's configuration and the store hold them, both the user's alone.
        QStringList holders;
        QDirIterator files(m_root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QByteArray bytes = readFile(file);
            if (!bytes.contains(kPassword) && !bytes.contains(kToken))
                continue;
            holders << QDir(m_root.path()).relativeFilePath(file);
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
            QVERIFY2((info.st_mode & 077) == 0, qPrintable(file + QStringLiteral(" is readable by others")));
        }
        holders.sort();
        QCOMPARE(holders, (QStringList{QStringLiteral("data/velto/preferences.json"), QStringLiteral("run/velto/config.json")}));
        QVERIFY(readFile(config).contains(kPassword));
        for (const qint64 pid : {host.processId(), corePid}) {
            const QByteArray environ = readFile(QStringLiteral("/proc/%1/environ").arg(pid));
            QVERIFY(!commandLine(pid).join(' ').contains(kPassword) && !environ.contains(kPassword));
            QVERIFY(!environ.contains(kToken));
        }
        // Nothing logged: no output but the helper's own line.
        QCOMPARE(host.readAllStandardError(), QByteArray());

        // Listening sockets of the app and the core, and where the configuration lets the core listen.
        for (const qint64 pid : {host.processId(), corePid})
            for (const QString &address : listeningAddresses(pid))
                QVERIFY2(address.startsWith(QLatin1String("127.0.0.1:")), qPrintable(address));
        QStringList listens;
        collectListenValues(nlohmann::ordered_json::parse(readFile(config).toStdString()), listens);
        QVERIFY(!listens.isEmpty());
        for (const QString &listen : listens)
            QVERIFY2(listen.startsWith(QLatin1String("127.0.0.1")), qPrintable(listen));

        // Killed while connected: the core goes with it; the proxy stays on until the next start,
        // and so does the configuration with its passwords.
        QCOMPARE(::kill(pid_t(host.processId()), SIGKILL), 0);
        QVERIFY(host.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(processGone(corePid), 5000);
        QCOMPARE(lastProxyMode(), QStringLiteral("'manual'"));

        QVERIFY(QFile::exists(config));
        QCOMPARE(runHost({QStringLiteral("start")}), QStringLiteral("recovered 1"));
        QCOMPARE(lastProxyMode(), QStringLiteral("'none'"));
        QVERIFY(!QFile::exists(config));
        // Once recovered, a further start has nothing to do.
        QCOMPARE(runHost({QStringLiteral("start")}), QStringLiteral("recovered 0"));
    }
};

QTEST_GUILESS_MAIN(TestTunnelProcess)
#include "test_tunnel_process.moc"
