// The user's GNOME proxy settings, in the real gsettings and dconf of a private D-Bus session and a
// temporary home: whatever the user had comes back exactly, on every way out of a connection,
// and while connected the setting is exactly ours. Also: a second start leaves the first alone.
//
// The executable starts itself again inside `dbus-run-session` with temporary HOME and XDG
// folders, so that nothing reaches the real user's settings.
#include "loopback_server.h"
#include "private_home.h"
#include "process_probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace velto::test;

namespace {

// Tells the two runs of this executable apart. Unset, main() starts the private session; set, it
// holds the temporary root folder, which initTestCase() takes as m_root.
const char kSessionVariable[] = "VELTO_TEST_PRIVATE_SESSION";

using Values = QMap<QString, QString>; // "schema key" -> GVariant text

// Each entry is a schema and a key joined by one space. current() and seeded() split it there to
// get two arguments for gsettings, so an entry must not contain a second space.
const QStringList &keys()
{
    static const QStringList list{
        QStringLiteral("org.gnome.system.proxy mode"),        QStringLiteral("org.gnome.system.proxy autoconfig-url"),
        QStringLiteral("org.gnome.system.proxy ignore-hosts"), QStringLiteral("org.gnome.system.proxy.http host"),
        QStringLiteral("org.gnome.system.proxy.http port"),    QStringLiteral("org.gnome.system.proxy.https host"),
        QStringLiteral("org.gnome.system.proxy.https port"),   QStringLiteral("org.gnome.system.proxy.socks host"),
        QStringLiteral("org.gnome.system.proxy.socks port")};
    return list;
}

// Runs one command and returns its trimmed output, still as GVariant text: a string keeps its
// quotes, as in 'manual'. A successful set prints nothing and gives an empty string. A failure
// comes back as a "<failed: …>" value, so it shows up in the comparisons.
QString gsettings(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("gsettings"), arguments);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(arguments.join(QLatin1Char(' ')));
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Starts one gsettings process per key, so the values come from the stored settings and not from
// anything this process remembers.
Values current()
{
    Values values;
    for (const QString &key : keys())
        values.insert(key, gsettings(QStringList{QStringLiteral("get")} + key.split(QLatin1Char(' '))));
    return values;
}

// What the user had before Velto: every key is first reset, then the state's own are set.
Values seeded(const QString &state)
{
    // Without the reset, keys set for an earlier row would still be there. The state "nothing"
    // matches no branch below and so stays at the defaults.
    for (const char *schema : {"org.gnome.system.proxy", "org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
                               "org.gnome.system.proxy.socks"})
        gsettings({QStringLiteral("reset-recursively"), QLatin1String(schema)});
    Values set;
    if (state == QLatin1String("fixed proxy with bypass list")) {
        // The three ports differ (3128, 3129, 1080), so a restore that mixed up the schemes would
        // be noticed.
        set = {{QStringLiteral("org.gnome.system.proxy mode"), QStringLiteral("'manual'")},
               {QStringLiteral("org.gnome.system.proxy ignore-hosts"), QStringLiteral("['localhost', '*.corp.example', '10.1.0.0/16']")},
               {QStringLiteral("org.gnome.system.proxy.http host"), QStringLiteral("'proxy.corp.example'")},
               {QStringLiteral("org.gnome.system.proxy.http port"), QStringLiteral("3128")},
               {QStringLiteral("org.gnome.system.proxy.https host"), QStringLiteral("'proxy.corp.example'")},
               {QStringLiteral("org.gnome.system.proxy.https port"), QStringLiteral("3129")},
               {QStringLiteral("org.gnome.system.proxy.socks host"), QStringLiteral("'socks.corp.example'")},
               {QStringLiteral("org.gnome.system.proxy.socks port"), QStringLiteral("1080")}};
    } else if (state == QLatin1String("PAC")) {
        // An empty array says nothing about its element type, so GVariant text writes it as @as
        // []. The user's list is empty on purpose and has to come back empty, not as a default.
        set = {{QStringLiteral("org.gnome.system.proxy mode"), QStringLiteral("'auto'")},
               {QStringLiteral("org.gnome.system.proxy autoconfig-url"), QStringLiteral("'http://wpad.corp.example/proxy.pac'")},
               {QStringLiteral("org.gnome.system.proxy ignore-hosts"), QStringLiteral("@as []")}};
    } else if (state == QLatin1String("automatic detection")) {
        set = {{QStringLiteral("org.gnome.system.proxy mode"), QStringLiteral("'auto'")}};
    }
    // The value goes as one argument without a shell, so its quotes, brackets and spaces need no
    // escaping.
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        gsettings(QStringList{QStringLiteral("set")} + it.key().split(QLatin1Char(' ')) + QStringList{it.value()});
    // Reads everything back instead of returning `set`, so the result also covers the keys left at
    // their defaults and shows any key that could not be read.
    return current();
}

// The setting while connected: exactly ours, with the user's PAC address left in place (it does
// nothing in manual mode).
Values connectedValues(const Values &users)
{
    // Of the nine keys, eight are overwritten below; only autoconfig-url keeps the user's value.
    Values values = users;
    values[QStringLiteral("org.gnome.system.proxy mode")] = QStringLiteral("'manual'");
    values[QStringLiteral("org.gnome.system.proxy ignore-hosts")] =
        QStringLiteral("['localhost', '127.0.0.0/8', '::1', '10.0.0.0/8', '172.16.0.0/12', '192.168.0.0/16']");
    for (const char *scheme : {"http", "https", "socks"}) {
        // For "http" this makes the key "org.gnome.system.proxy.http host". All three schemes
        // point to the same local port.
        values[QStringLiteral("org.gnome.system.proxy.%1 host").arg(QLatin1String(scheme))] = QStringLiteral("'127.0.0.1'");
        values[QStringLiteral("org.gnome.system.proxy.%1 port").arg(QLatin1String(scheme))] = QStringLiteral("2080");
    }
    return values;
}

// Runs this executable again inside a private D-Bus session with a temporary home.
int runInPrivateSession(int argc, char **argv)
{
    // Has to outlive the session below, because the folder is deleted when this object goes out of
    // scope.
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!privateHome(root.path(), env))
        return 1;
    // With the inherited address a tool could reach the real session bus; dbus-run-session
    // supplies a new one.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // An inherited backend choice could bypass dconf, for example with the memory backend, where a
    // value set by one gsettings process is gone for the next.
    env.remove(QStringLiteral("GSETTINGS_BACKEND"));
    env.insert(QLatin1String(kSessionVariable), root.path());

    // Everything after "--" is the command to run. The test's own arguments are passed on, so
    // choosing a single test function still works inside the session.
    QStringList arguments{QStringLiteral("--"), QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcess session;
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::ForwardedChannels);
    session.start(QStringLiteral("dbus-run-session"), arguments);
    if (!session.waitForStarted(10000)) {
        std::fprintf(stderr, "dbus-run-session could not be started (scripts/deps installs it)\n");
        return 1;
    }
    session.waitForFinished(-1); // ctest's own time limit bounds this
    // An exit code means nothing after a crash, so a crash is reported as 1.
    return session.exitStatus() == QProcess::NormalExit ? session.exitCode() : 1;
}

} // namespace

// initTestCase() prepares the folder, the environment and the server that all tests share. Each
// test then seeds the user's settings, connects through a helper process and compares the nine
// keys before, during and after.
class TestProxyRestore : public QObject {
    Q_OBJECT
    QString m_root;
    // For the helper and the velto program only. The gsettings() calls above inherit this
    // process's own environment, which already belongs to the private session.
    QProcessEnvironment m_env;
    LoopbackServer m_server;

    QString path(const QString &relative) const { return QDir(m_root).filePath(relative); }
    // Present while a connection holds the system setting and gone once the setting has been given
    // back; the tests use it as the sign of both.
    QString record() const { return path(QStringLiteral("data/velto/system_proxy_on")); }
    QString config() const { return path(QStringLiteral("run/velto/config.json")); }

    // The log's lines are split at tabs, with the process id first. The last "run" line wins, and
    // 0 means that no core was started, so the log has to be emptied before each connect for the
    // id to be the current one.
    qint64 corePid() const
    {
        qint64 pid = 0;
        for (const QByteArray &line : readFile(path(QStringLiteral("core.log"))).split('\n'))
            if (line.contains("\trun\t"))
                pid = line.split('\t').value(0).toLongLong();
        return pid;
    }

    // Starts the helper and waits for the end of its connect; what it said ("state 2" when
    // connected).
    QByteArray startConnected(QProcess &host, const QStringList &extra = {})
    {
        host.setProcessEnvironment(m_env);
        host.start(QStringLiteral(TUNNEL_HOST), QStringList{QStringLiteral("connect")} + extra);
        if (!host.waitForStarted(5000))
            return "not started";
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        // The subscription server answers from this event loop: keep it turning.
        while (!said.contains('\n') && waited.elapsed() < 30000 && host.state() == QProcess::Running) {
            QTest::qWait(20);
            said += host.readAllStandardOutput();
        }
        // Anything on the error stream is appended, so it breaks the comparison with "state 2" and
        // appears in the failure message.
        return said.trimmed() + host.readAllStandardError();
    }

    // For commands that end by themselves. It blocks without turning the event loop, so m_server
    // cannot answer meanwhile; a command that has to download belongs in startConnected().
    QString runHost(const QStringList &arguments)
    {
        QProcess host;
        host.setProcessEnvironment(m_env);
        host.start(QStringLiteral(TUNNEL_HOST), arguments);
        if (!host.waitForFinished(30000) || host.exitCode() != 0)
            return QStringLiteral("<failed>");
        return QString::fromLatin1(host.readAllStandardOutput()).trimmed();
    }

    // Only cleans up after the checks: the helper may have ended already, as in the SIGTERM and
    // crash rows, or may still be running.
    static void stop(QProcess &host)
    {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(5000);
        }
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Only ever inside the private session with the temporary home.
        m_root = qEnvironmentVariable(kSessionVariable);
        // A failed check in initTestCase() keeps the test functions from running, so without a
        // private session no setting is touched.
        QVERIFY(!m_root.isEmpty());
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(m_root));
        QVERIFY(!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty());
        QVERIFY(QDir(m_root).mkpath(QStringLiteral("bin")));

        // The fake core gets the name sing-box in a folder that comes first in PATH below, so it
        // is found before an installed one.
        QVERIFY(QFile::link(QStringLiteral(FAKE_CORE), path(QStringLiteral("bin/sing-box"))));
        const QString real = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        QVERIFY2(!real.isEmpty(), "gsettings is missing (scripts/deps installs it)");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + QLatin1Char(':') + QFileInfo(real).absolutePath()
                                                 + QStringLiteral(":/usr/bin:/bin"));
        m_env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        // The fake core writes its log here, and corePid() reads it.
        m_env.insert(QStringLiteral("FAKE_CORE_RECORD"), path(QStringLiteral("core.log")));
        // Inherited proxy variables could send the helper's request for the loopback server
        // somewhere else.
        for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            m_env.remove(QLatin1String(name));

        // The real gsettings stores in this session's dconf.
        QCOMPARE(gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"),
                            QStringLiteral("4321")}), QString());
        QCOMPARE(gsettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")}),
                 QStringLiteral("4321"));
        // Shows that the value went into the dconf database under the temporary root. The port
        // 4321 may stay, because seeded() resets it.
        QVERIFY(QFile::exists(path(QStringLiteral("config/dconf/user"))));

        QVERIFY(m_server.listen());
        m_server.setRoute(QStringLiteral("/s/tok5d2b8e7f3c"), Route::text(200, "trojan://pw@a.example:443#one\n", "text/plain"));
        // Saved once for all tests; the later connects are given no address. The empty result also
        // rules out "<failed>".
        QCOMPARE(runHost({QStringLiteral("save"), m_server.url(QStringLiteral("/s/tok5d2b8e7f3c")).toString()}), QString());
    }

    void init()
    {
        // Otherwise corePid() could return the core of an earlier row.
        QFile::remove(path(QStringLiteral("core.log")));
    }

    void everyWayOutGivesTheSettingBack_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("way");
        // Four states times four ways make 16 rows.
        for (const char *state : {"nothing", "fixed proxy with bypass list", "PAC", "automatic detection"})
            for (const char *way : {"disconnect", "core death", "SIGTERM", "crash then restart"})
                QTest::addRow("%s, %s", state, way) << QString::fromLatin1(state) << QString::fromLatin1(way);
    }
    void everyWayOutGivesTheSettingBack()
    {
        QFETCH(QString, state);
        QFETCH(QString, way);
        const Values users = seeded(state);
        // A key that fails to read gives the same text each time, so two failures would compare
        // equal and the test would pass without having seen a value.
        for (const QString &value : users)
            QVERIFY2(!value.startsWith(QLatin1String("<failed")), qPrintable(value));

        QProcess host;
        QCOMPARE(startConnected(host), QByteArray("state 2"));
        // Compared once, without waiting: the setting must already be in place when the helper
        // reports "state 2".
        QCOMPARE(current(), connectedValues(users));
        QVERIFY(QFile::exists(record()));
        const qint64 core = corePid();
        // The core has to be seen alive here, or finding it gone later would prove nothing.
        QVERIFY(core > 0 && !processGone(core));

        if (way == QLatin1String("disconnect")) {
            host.write("disconnect\n");
            QByteArray said;
            // The condition is evaluated again on each try, and each time it appends what has
            // arrived, so a line that comes in pieces is still found.
            QTRY_VERIFY2_WITH_TIMEOUT((said += host.readAllStandardOutput()).contains("state 0\n"), said.constData(), 10000);
        } else if (way == QLatin1String("core death")) {
            QCOMPARE(::kill(pid_t(core), SIGKILL), 0);
            // The helper itself keeps running and its output is not read here, so the settings are
            // polled until they are back.
            QTRY_COMPARE_WITH_TIMEOUT(current(), users, 10000);
        } else if (way == QLatin1String("SIGTERM")) {
            QCOMPARE(::kill(pid_t(host.processId()), SIGTERM), 0);
            QVERIFY(host.waitForFinished(10000));
            // A SIGTERM that nobody handled would show as a crash exit; a normal exit means the
            // helper ended by its own path.
            QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        } else {
            // SIGKILL cannot be caught, so the helper gets no chance to restore anything; its core
            // must still disappear within 5 s.
            QCOMPARE(::kill(pid_t(host.processId()), SIGKILL), 0);
            QVERIFY(host.waitForFinished(10000));
            QTRY_VERIFY_WITH_TIMEOUT(processGone(core), 5000);
            // Nothing could run: the setting is still ours until the next start repairs it.
            QCOMPARE(current(), connectedValues(users));
            QVERIFY(QFile::exists(record()));
            QCOMPARE(runHost({QStringLiteral("start")}), QStringLiteral("recovered 1"));
        }
        // Needs no waiting, because each branch above has already waited for its own sign that the
        // way out is complete.
        QCOMPARE(current(), users);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(core), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(record()), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(config()), 5000);
        stop(host);
    }

    // A second start hands over its arguments and ends; the first keeps the tunnel and the
    // record, and is told.
    void secondStartLeavesTheFirstAlone()
    {
        const Values users = seeded(QStringLiteral("fixed proxy with bypass list"));
        QProcess first;
        QCOMPARE(startConnected(first), QByteArray("state 2"));
        const qint64 core = corePid();
        // The exact bytes are kept, so a second start that rewrote the record with other content
        // would be noticed even if the file still existed.
        const QByteArray recordBefore = readFile(record());
        QVERIFY(!recordBefore.isEmpty());

        QProcess second;
        second.setProcessEnvironment(m_env);
        second.start(QStringLiteral(TUNNEL_HOST), {QStringLiteral("connect"), QStringLiteral("--from"), QStringLiteral("second")});
        // Blocking here is harmless: the first helper is a separate process and can answer the
        // second without this event loop.
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());

        QByteArray said;
        // The first prints the handed-over arguments after "activated", separated by tabs; the
        // word "connect" is not among them.
        QTRY_VERIFY2_WITH_TIMEOUT((said += first.readAllStandardOutput()).contains("activated\t--from\tsecond\n"),
                                  said.constData(), 5000);
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(!processGone(core));
        QCOMPARE(readFile(record()), recordBefore);
        QCOMPARE(current(), connectedValues(users));

        // Ending the first now shows that it can still give the setting back after it was
        // activated.
        QCOMPARE(::kill(pid_t(first.processId()), SIGTERM), 0);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(current(), users);
    }

    // The velto program itself: a record left by a crash is given back before the window shows;
    // a second start ends with 0 within 5 s, without a window and without touching the record
    // that the first one holds; SIGTERM takes the first through its quit path.
    void programStartsOnceAndRepairs()
    {
        seeded(QStringLiteral("nothing"));
        const auto writeRecord = [this](const QByteArray &mode) {
            QVERIFY(QDir().mkpath(QFileInfo(record()).absolutePath()));
            QFile file(record());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The mode is passed with its GVariant quotes, so 'auto' is stored as "'auto'" in the
            // JSON. The file is closed when the lambda returns, before a program is started on it.
            file.write(R"({"saved":{"kind":"gnome","org.gnome.system.proxy mode":")" + mode + R"("}})");
        };
        const auto mode = [] {
            return gsettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")});
        };
        // The reset has just put the mode at its default, 'none', so an 'auto' seen later can only
        // come from this record.
        writeRecord("'auto'");

        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(VELTO_PROGRAM), QStringList());
        QVERIFY(first.waitForStarted(5000));
        // The record's removal is the sign that the repair is done; only then is the mode read.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(record()), 10000);
        QCOMPARE(mode(), QStringLiteral("'auto'"));

        // As if the first were connected now.
        writeRecord("'none'");
        const QByteArray held = readFile(record());
        // The live mode is still 'auto' while the record says 'none'. If the second start ran the
        // repair, both the record and the mode would change.
        const Values before = current();

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VELTO_PROGRAM), {QStringLiteral("--hello")});
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(readFile(record()), held);
        QCOMPARE(current(), before);

        QCOMPARE(::kill(pid_t(first.processId()), SIGTERM), 0);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        // The mode goes from 'auto' to 'none', the value in the record, so the quit path did
        // restore from it.
        QCOMPARE(mode(), QStringLiteral("'none'"));
        QVERIFY(!QFile::exists(record()));
    }

    // Measures, does not judge: SIGTERM while connected until the helper has ended (the setting
    // restored, the core gone). Runs only with VELTO_SIGTERM_RUNS set (scripts or by hand).
    void sigtermTimings()
    {
        // Gives 0 when the variable is unset or not a number, and the test is then skipped.
        const int runs = qEnvironmentVariableIntValue("VELTO_SIGTERM_RUNS");
        if (runs <= 0)
            QSKIP("set VELTO_SIGTERM_RUNS to measure");
        QList<qint64> times;
        for (int run = 0; run < runs; ++run) {
            const Values users = seeded(QStringLiteral("fixed proxy with bypass list"));
            // init() runs once per test function, not once per round, so the log is removed here
            // to keep corePid() on this round's core.
            QFile::remove(path(QStringLiteral("core.log")));
            QProcess host;
            QCOMPARE(startConnected(host), QByteArray("state 2"));
            const qint64 core = corePid();
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(::kill(pid_t(host.processId()), SIGTERM), 0);
            QVERIFY(host.waitForFinished(10000));
            // Read before the checks below, so the time of their gsettings processes is not
            // counted.
            const qint64 elapsed = clock.elapsed();
            // Checked once, without waiting: the core must already be gone when the helper has
            // ended, or the measured time would not cover it.
            QVERIFY(processGone(core));
            QCOMPARE(current(), users);
            times << elapsed;
        }
        // Sorting puts the minimum first and the maximum last. The median is the element at size /
        // 2: the third of 5, and also the third of 4, the upper of the two middle ones.
        std::sort(times.begin(), times.end());
        std::printf("SIGTERM to restored and core gone, %d runs: min %lld ms, median %lld ms, max %lld ms\n", runs,
                    static_cast<long long>(times.first()), static_cast<long long>(times.at(times.size() / 2)),
                    static_cast<long long>(times.last()));
        std::fflush(stdout);
    }
};

int main(int argc, char **argv)
{
    // The first run only starts the private session and passes on its exit code; the tests run in
    // the second, which finds the variable set.
    if (qEnvironmentVariableIsEmpty(kSessionVariable))
        return runInPrivateSession(argc, argv);
    QCoreApplication app(argc, argv);
    TestProxyRestore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_proxy_restore.moc"
