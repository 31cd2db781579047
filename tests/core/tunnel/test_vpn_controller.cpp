/*
 * Drives the real controller against a fake core program and a recording proxy, and checks what a
 * connect, disconnect, quit or crash leaves behind. A connect goes from the loader through the
 * configuration file and the core's grace period to the proxy writes, and the tests stop or break
 * it at these points. The evidence is the announced states, the files on disk, the calls the fake
 * core records and the writes in the shared proxy log. Environment variables steer the fake core
 * and have to be set before it starts; init() resets them, the log and the files.
 */
#include "vpn_controller.h"

#include "config_builder.h"
#include "core_version.h"
#include "errors.h"
#include "json_text.h"
#include "recording_proxy.h"
#include "await_blocking.h"
#include "held_jobs.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

using namespace velto;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using test::RecordingProxy;
using velto::test::HeldJobs;

namespace {

// The same count gives the same list again, which lets expectedConfig() rebuild the configuration
// that a loader's servers should lead to. Tags count from 1, as in 1-server.
std::vector<Outbound> servers(int count)
{
    std::vector<Outbound> list;
    for (int i = 1; i <= count; ++i) {
        Json record = Json::object();
        record["type"] = "shadowsocks";
        record["tag"] = std::to_string(i) + "-server";
        record["server"] = "s" + std::to_string(i) + ".example.com";
        record["server_port"] = 8388;
        record["method"] = "aes-256-gcm";
        record["password"] = "pw" + std::to_string(i);
        list.push_back(record);
    }
    return list;
}

// Captures of a coroutine lambda live in the closure, not in the coroutine's frame. Here count is
// read before anything could suspend, so the task does not depend on the closure afterwards.
VpnController::Loader serving(int count)
{
    return [count]() -> QCoro::Task<ServerList> { co_return ServerList(servers(count)); };
}

// A missing file reads as empty, which calls() and recordOf() turn into an empty list or object
// rather than a failure.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Signal 0 tests for the process without touching it. The check on pid comes first because kill()
// takes 0 and -1 as whole groups of processes, and runningCorePid() returns -1 when no core was
// started. A process that has exited but has not been reaped still counts as alive.
bool alive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The user's values as the record holds them.
QJsonObject recordOf(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object().value(QStringLiteral("saved")).toObject();
}

} // namespace

class TestVpnController : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared with each RecordingProxy that options() makes: a test sets failWrites, delay or user
    // here and reads writes and saves back. init() replaces it, so options have to be made after
    // init() has run.
    std::shared_ptr<RecordingProxy::Log> m_proxy;
    // Held by pointer so that the references make() returns stay valid when another controller is
    // added.
    std::vector<std::unique_ptr<VpnController>> m_controllers;

    QString workDir() const { return m_dir.filePath(QStringLiteral("work")); }
    QString configPath() const { return m_dir.filePath(QStringLiteral("work/config.json")); }
    QString recordPath() const { return m_dir.filePath(QStringLiteral("record.txt")); }
    QString markerPath() const { return m_dir.filePath(QStringLiteral("data/system_proxy_on")); }

    // The 400 ms grace is what the run times in FAKE_CORE_RUN are measured against: 100 ends
    // within it, 700 and 900 after it. Changing it means changing those tests.
    VpnController::Options options(VpnController::Loader loader = serving(3))
    {
        VpnController::Options o;
        o.loader = std::move(loader);
        o.grace = 400ms;
        o.corePath = QStringLiteral(FAKE_CORE_PATH);
        o.workDir = workDir();
        o.proxy = std::make_shared<RecordingProxy>(m_proxy);
        o.versionDeadline = 2000ms;
        o.markerPath = markerPath();
        return o;
    }

    VpnController &make(VpnController::Options o)
    {
        m_controllers.push_back(std::make_unique<VpnController>(std::move(o)));
        return *m_controllers.back();
    }

    // The fake core's calls: each a list of process id and arguments.
    QList<QStringList> calls() const
    {
        QList<QStringList> list;
        // One line per call with tabs between the fields, such as a process id, run, -c and the
        // configuration path. Skipping empty parts drops the piece after the last line break, so
        // an absent record gives no calls.
        const QStringList lines = QString::fromUtf8(readFile(recordPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            list.append(line.split(QLatin1Char('\t')));
        return list;
    }
    qint64 runningCorePid() const
    {
        const auto list = calls();
        // Searched from the end, so this is the core started last, and version calls are passed
        // over. The id comes from the record, so that core may have exited since.
        for (auto it = list.crbegin(); it != list.crend(); ++it) {
            if (it->size() > 1 && it->at(1) == QLatin1String("run"))
                return it->at(0).toLongLong();
        }
        return -1;
    }
    int runCount() const
    {
        int n = 0;
        for (const QStringList &call : calls())
            n += call.value(1) == QLatin1String("run");
        return n;
    }

    // Watches every notification, recording the state it announced.
    struct Watch {
        QList<VpnState> states;
        QStringList messages;
        QMetaObject::Connection connection;
        Watch(VpnController &controller)
        {
            // The state is read inside the slot, at the moment of the notification, so one that
            // passes quickly is kept. The lambda holds this, so a Watch must stay where it was
            // made, and its destructor cuts the connection before the object goes.
            connection = QObject::connect(&controller, &VpnController::changed, &controller, [this, &controller] {
                states.append(controller.state());
                messages.append(controller.message());
            });
        }
        ~Watch() { QObject::disconnect(connection); }
    };

    // The default version matches the FAKE_CORE_VERSION set in init(); std::nullopt stands for a
    // core that gave none. The bytes are compared as they are, so a change of key order or spacing
    // in the file fails the tests.
    QByteArray expectedConfig(int count, const std::optional<CoreVersion> &version = parseCoreVersion("sing-box version 1.12.0"))
    {
        return QByteArray::fromStdString(toCompactJson(adaptConfig(ConfigBuilder::build(servers(count)), version)));
    }

private slots:
    // A failure in this slot makes Qt skip the tests that follow, which could not work without the
    // folder or the fake core.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::exists(QStringLiteral(FAKE_CORE_PATH)));
    }

    // Runs before each test and each data row. The temporary folder lasts for the whole class, so
    // leftovers in it have to be removed here, and environment changes made by one test would
    // otherwise reach the cores of the next.
    void init()
    {
        m_proxy = std::make_shared<RecordingProxy::Log>();
        QFile::remove(recordPath());
        QFile::remove(configPath());
        QFile::remove(markerPath());
        qputenv("FAKE_CORE_RECORD", recordPath().toUtf8());
        qputenv("FAKE_CORE_RUN", "stay");
        qputenv("FAKE_CORE_VERSION", "1.12.0");
        qunsetenv("FAKE_CORE_VERSION_TEXT");
    }

    // Runs after a failed test too, where an early return has skipped the disconnect.
    void cleanup()
    {
        // Controllers go first: their cores must not outlive the test.
        m_controllers.clear();
    }

    void connectsThreeServersAndDisconnects()
    {
        VpnController &controller = make(options(serving(3)));
        Watch watch(controller);
        QCoro::waitFor(controller.connect());

        QCOMPARE(controller.state(), VpnState::Connected);
        QCOMPARE(controller.message(), QStringLiteral("3 سرور"));
        QCOMPARE(watch.states, (QList<VpnState>{VpnState::Connecting, VpnState::Connected}));
        QCOMPARE(watch.messages.first(), QString());
        // The address is written before the switch, so the proxy is not turned on while it still
        // points at another server.
        QCOMPARE(m_proxy->writes, (QStringList{QStringLiteral("ProxyServer=127.0.0.1:2080"), QStringLiteral("ProxyEnable=1")}));
        // The user's values were saved, before the first write, in a record of the user's alone.
        QCOMPARE(m_proxy->saves, 1);
        QCOMPARE(recordOf(markerPath()), m_proxy->user);
        // The digits are hexadecimal: the mask keeps those for user, group and others and drops
        // the separate owner digit that Qt reports as well. Read and write for the user give
        // 0x0600, so any bit for group or others fails.
        QCOMPARE(QFile::permissions(markerPath()) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(readFile(configPath()), expectedConfig(3));

        const auto all = calls();
        // The version call is counted, so this test relies on no answer being remembered yet for
        // this core file; it is the first one to connect.
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].mid(1), QStringList{QStringLiteral("version")});
        QCOMPARE(all[1].mid(1), (QStringList{QStringLiteral("run"), QStringLiteral("-c"), configPath()}));
        const qint64 pid = runningCorePid();
        QVERIFY(alive(pid));

        QCoro::waitFor(controller.disconnect());
        QCOMPARE(controller.state(), VpnState::Disconnected);
        QCOMPARE(controller.message(), QString());
        QCOMPARE(watch.states.last(), VpnState::Disconnected);
        QCOMPARE(m_proxy->writes, (QStringList{QStringLiteral("ProxyServer=127.0.0.1:2080"), QStringLiteral("ProxyEnable=1"),
                                               RecordingProxy::restored(m_proxy->user)}));
        QVERIFY(!QFile::exists(markerPath()));
        // disconnect() may finish before the core has exited, so its end and the removal of the
        // configuration are waited for. shutdown() is held to more in
        // quitWhileConnectedStopsCoreAndProxy.
        QTRY_VERIFY(!alive(pid));
        // The passwords go with the core.
        QTRY_VERIFY(!QFile::exists(configPath()));
    }

    void configIsPrivate()
    {
        VpnController &controller = make(options());
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Connected);
        QCOMPARE(QFile::permissions(configPath()) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
        // A folder needs the execute bit to be entered, hence 0x0700 rather than 0x0600.
        QCOMPARE(QFile::permissions(workDir()) & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    void toggleWhileConnectingChangesNothing()
    {
        VpnController &controller = make(options());
        Watch watch(controller);
        // A QCoro task runs up to its first suspension as soon as it is called, so the state has
        // changed by the next line. The task is kept and awaited below.
        QCoro::Task<> first = controller.toggle();
        QCOMPARE(controller.state(), VpnState::Connecting);
        QCOMPARE(watch.states.size(), 1);

        QCoro::waitFor(controller.toggle());
        QCOMPARE(watch.states.size(), 1);
        QCOMPARE(controller.state(), VpnState::Connecting);

        QCoro::waitFor(first);
        QCOMPARE(watch.states, (QList<VpnState>{VpnState::Connecting, VpnState::Connected}));
        QCOMPARE(runCount(), 1);

        QCoro::waitFor(controller.toggle()); // connected: disconnects
        QCOMPARE(controller.state(), VpnState::Disconnected);
    }

    void missingCoreWritesConfigAndStartsNothing()
    {
        VpnController::Options o = options();
        o.corePath = m_dir.filePath(QStringLiteral("no-core-here"));
        VpnController &controller = make(std::move(o));
        QCoro::waitFor(controller.connect());

        QCOMPARE(controller.state(), VpnState::Error);
        QCOMPARE(controller.message(), QStringLiteral("Exception: sing-box کنار برنامه نیست"));
        // The configuration is written although there is no core to read it. No version could be
        // asked, so std::nullopt goes into the adaptation.
        QCOMPARE(readFile(configPath()), expectedConfig(3, std::nullopt));
        QVERIFY(calls().isEmpty());
        QVERIFY(m_proxy->writes.isEmpty());
        QVERIFY(!QFile::exists(markerPath()));
    }

    void coreExitingWithinGraceIsAnError_data()
    {
        QTest::addColumn<QByteArray>("run");
        QTest::newRow("at once") << QByteArray("exit");
        QTest::newRow("after 100 ms") << QByteArray("100");
    }
    void coreExitingWithinGraceIsAnError()
    {
        QFETCH(QByteArray, run);
        qputenv("FAKE_CORE_RUN", run);
        VpnController &controller = make(options());
        Watch watch(controller);
        QCoro::waitFor(controller.connect());

        QCOMPARE(watch.states, (QList<VpnState>{VpnState::Connecting, VpnState::Error}));
        QCOMPARE(controller.message(), QStringLiteral("Exception: هسته sing-box بالا نیامد (کانفیگ را چک کن)"));
        // Proxy writes come after the grace, so a core that fails within it leaves the setting
        // untouched.
        QVERIFY(m_proxy->writes.isEmpty());
        QCOMPARE(runCount(), 1);
    }

    // The grace is the core's chance to prove it stays up: a core that exits early is only judged
    // when the grace ends, and the state stays connecting until then.
    void stateStaysConnectingUntilTheGraceEnds()
    {
        qputenv("FAKE_CORE_RUN", "exit");
        VpnController::Options o = options();
        o.grace = 60s; // ended below by a shutdown, never waited out
        VpnController &controller = make(std::move(o));
        Watch watch(controller);
        QCoro::Task<> connecting = controller.connect();
        QTRY_VERIFY(controller.findChild<QProcess *>());
        QProcess *core = controller.findChild<QProcess *>();
        // If the process has already finished, its signal is in the past and waiting for it would
        // run into the timeout.
        if (core->state() != QProcess::NotRunning)
            QVERIFY(QSignalSpy(core, &QProcess::finished).wait(5000));
        // The exit has been delivered; give any reaction to it time to show.
        QTest::qWait(300);
        QCOMPARE(controller.state(), VpnState::Connecting);
        QCOMPARE(watch.states, QList<VpnState>{VpnState::Connecting});
        QVERIFY(m_proxy->writes.isEmpty());

        QCoro::waitFor(controller.shutdown(2000ms));
        QCOMPARE(controller.state(), VpnState::Disconnected);
    }

    // A core that dies while connected is a failure the user reads, not a normal disconnect; the
    // proxy is switched off (it would point at a dead port) and a tap connects again.
    void coreExitingWhileConnectedIsAnError_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed with SIGKILL") << true;
        QTest::newRow("exits by itself") << false;
    }
    void coreExitingWhileConnectedIsAnError()
    {
        QFETCH(bool, killed);
        if (!killed)
            qputenv("FAKE_CORE_RUN", "900"); // past the 400 ms grace
        VpnController &controller = make(options());
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Connected);
        QVERIFY(QFile::exists(markerPath()));

        if (killed)
            QCOMPARE(::kill(pid_t(runningCorePid()), SIGKILL), 0);
        // The core that exits by itself has about 500 ms left of its 900 when the connect ends
        // after the 400 ms grace, so this case gets a longer wait.
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), VpnState::Error, killed ? 1000 : 3000);
        QCOMPARE(controller.message(), QStringLiteral("اتصال قطع شد: هسته sing-box متوقف شد"));
        // value(2) is an empty string until the third write arrives, so it can be polled. The size
        // check after it makes sure that nothing more was written.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->writes.value(2), RecordingProxy::restored(m_proxy->user), 1000);
        QCOMPARE(m_proxy->writes.size(), 3);
        QTRY_VERIFY(!QFile::exists(markerPath()));
        QTRY_VERIFY(!QFile::exists(configPath()));

        // The next core has to outlive its grace, or the toggle would end in an error again.
        qputenv("FAKE_CORE_RUN", "stay");
        QCoro::waitFor(controller.toggle());
        QCOMPARE(controller.state(), VpnState::Connected);
    }

    // A core that exits just after the grace, while the proxy is being switched on: the proxy
    // must not stay on a dead port with "connected" on screen.
    void coreExitingDuringProxyWritesIsAnError()
    {
        qputenv("FAKE_CORE_RUN", "700"); // grace 400 ms, then the writes take 2 × 300 ms
        // The first write lasts from about 400 to 700 ms and the second to 1000 ms, so the exit at
        // 700 falls among the writes.
        m_proxy->delay = 300ms;
        VpnController &controller = make(options());
        Watch watch(controller);
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Error);
        QCOMPARE(controller.message(), QStringLiteral("اتصال قطع شد: هسته sing-box متوقف شد"));
        QCOMPARE(watch.states, (QList<VpnState>{VpnState::Connecting, VpnState::Error}));
        QCOMPARE(m_proxy->writes, (QStringList{QStringLiteral("ProxyServer=127.0.0.1:2080"), QStringLiteral("ProxyEnable=1"),
                                               RecordingProxy::restored(m_proxy->user)}));
        QVERIFY(!QFile::exists(markerPath()));
    }

    // Without a record the setting holds nothing of ours: a company proxy the user set stays on.
    void disconnectWithoutRecordLeavesTheProxyAlone()
    {
        VpnController &controller = make(options());
        Watch watch(controller);
        QCoro::waitFor(controller.disconnect());
        QVERIFY(m_proxy->writes.isEmpty());
        // The notification comes even though nothing was connected.
        QCOMPARE(watch.states, QList<VpnState>{VpnState::Disconnected});
        QCOMPARE(controller.message(), QString());
    }

    // Nothing changes unless the user's values are safe on disk first.
    void unwritableRecordChangesNothing()
    {
        // A plain file stands where a folder is needed, so creating anything below it fails
        // whatever the rights of the user running the test, root included.
        QFile blocker(m_dir.filePath(QStringLiteral("record-blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        VpnController::Options o = options();
        o.markerPath = blocker.fileName() + QStringLiteral("/system_proxy_on");
        VpnController &controller = make(std::move(o));
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Error);
        QVERIFY(m_proxy->writes.isEmpty());
    }

    void loaderFailuresShowTheirText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // A SubscriptionError is shown as it is, a GeneralError with "Exception: " in front.
        QTest::newRow("subscription error") << 0 << QStringLiteral("لینک اشتراک تنظیم نشده");
        QTest::newRow("general error") << 1 << QStringLiteral("Exception: سروری پیدا نشد (اینترنت یا API را چک کن)");
    }
    void loaderFailuresShowTheirText()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        VpnController &controller = make(options([kind]() -> QCoro::Task<ServerList> {
            if (kind == 0)
                throw SubscriptionError(QStringLiteral("لینک اشتراک تنظیم نشده"));
            throw GeneralError(QStringLiteral("سروری پیدا نشد (اینترنت یا API را چک کن)"));
            // Not reached, but it makes the lambda a coroutine: the exception is then kept in the
            // task and thrown where the task is awaited, and not out of the loader call itself.
            co_return {};
        }));
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Error);
        QCOMPARE(controller.message(), message);
        QVERIFY(calls().isEmpty());
        QVERIFY(!QFile::exists(configPath()));
    }

    void connectFromErrorWorksLikeFromDisconnected()
    {
        bool fail = true;
        // fail is captured by reference, so the same loader can fail on the first connect and
        // deliver on the second.
        VpnController &controller = make(options([&fail]() -> QCoro::Task<ServerList> {
            if (fail)
                throw GeneralError(QStringLiteral("سروری پیدا نشد (اینترنت یا API را چک کن)"));
            co_return ServerList(servers(2));
        }));
        Watch watch(controller);
        QCoro::waitFor(controller.toggle());
        QCOMPARE(controller.state(), VpnState::Error);
        fail = false;
        QCoro::waitFor(controller.toggle());
        QCOMPARE(watch.states,
                 (QList<VpnState>{VpnState::Connecting, VpnState::Error, VpnState::Connecting, VpnState::Connected}));
        // Index 2 is the second Connecting: the old error text is gone as soon as the new attempt
        // starts.
        QCOMPARE(watch.messages.at(2), QString());
        QCOMPARE(controller.message(), QStringLiteral("2 سرور"));
    }

    void everyConnectRewritesTheConfig()
    {
        int count = 3;
        VpnController &controller = make(options([&count]() -> QCoro::Task<ServerList> { co_return ServerList(servers(count)); }));
        QCoro::waitFor(controller.connect());
        QCOMPARE(readFile(configPath()), expectedConfig(3));
        QCoro::waitFor(controller.disconnect());
        // Going from 3 servers to 1 shows that the loader is asked again and that the file is
        // replaced, not added to.
        count = 1;
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.message(), QStringLiteral("1 سرور"));
        QCOMPARE(readFile(configPath()), expectedConfig(1));
        QCOMPARE(runCount(), 2);
    }

    void unwritableFolderIsAnError()
    {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        VpnController::Options o = options();
        o.workDir = blocker.fileName() + QStringLiteral("/work");
        VpnController &controller = make(std::move(o));
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Error);
        // The file system's own description, without the prefix of the app's own errors.
        QVERIFY(!controller.message().startsWith(QStringLiteral("Exception: ")));
        QVERIFY(controller.message().contains(blocker.fileName()));
        QVERIFY(calls().isEmpty());
    }

    // The document and outcome for each core the user may have.
    void adaptsToTheCoresVersion_data()
    {
        QTest::addColumn<QByteArray>("version");     // FAKE_CORE_VERSION
        QTest::addColumn<QByteArray>("versionText"); // FAKE_CORE_VERSION_TEXT
        QTest::addColumn<QString>("form");           // "current", "as built", "too old"
        // 1.10.7 is refused, 1.11.15 takes the builder's output unchanged, and the rows from
        // 1.12.0 up, a pre-release included, take the adapted one. A core whose version cannot be
        // learned is treated as current instead of being refused.
        QTest::newRow("1.10.7") << QByteArray("1.10.7") << QByteArray() << QStringLiteral("too old");
        QTest::newRow("1.11.15") << QByteArray("1.11.15") << QByteArray() << QStringLiteral("as built");
        QTest::newRow("1.12.0") << QByteArray("1.12.0") << QByteArray() << QStringLiteral("current");
        QTest::newRow("1.13.3") << QByteArray("1.13.3") << QByteArray() << QStringLiteral("current");
        QTest::newRow("1.14.0-alpha.2") << QByteArray("1.14.0-alpha.2") << QByteArray() << QStringLiteral("current");
        QTest::newRow("1.14.4") << QByteArray("1.14.4") << QByteArray() << QStringLiteral("current");
        QTest::newRow("unreadable answer") << QByteArray("1.12.0") << QByteArray("something else entirely")
                                           << QStringLiteral("current");
        // hang outlasts the 300 ms deadline that the test sets, so the connect goes on without an
        // answer.
        QTest::newRow("no answer (deadline)") << QByteArray("hang") << QByteArray() << QStringLiteral("current");
    }
    void adaptsToTheCoresVersion()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, versionText);
        QFETCH(QString, form);
        qputenv("FAKE_CORE_VERSION", version);
        if (!versionText.isEmpty())
            qputenv("FAKE_CORE_VERSION_TEXT", versionText);
        // A core file of its own per row, so that no remembered answer carries over.
        const QString core = m_dir.filePath(QStringLiteral("core-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        // QFile::copy() does not overwrite, so a copy left behind would make it fail. The new copy
        // takes over the permissions of the source and can be run.
        QFile::remove(core);
        QVERIFY(QFile::copy(QStringLiteral(FAKE_CORE_PATH), core));
        VpnController::Options o = options();
        o.corePath = core;
        o.versionDeadline = 300ms;
        VpnController &controller = make(std::move(o));
        QCoro::waitFor(controller.connect());

        if (form == QLatin1String("too old")) {
            QCOMPARE(controller.state(), VpnState::Error);
            QCOMPARE(controller.message(), QStringLiteral("Exception: ")
                                               + QString::fromStdString(unsupportedCoreMessage(version.toStdString())));
            QVERIFY(controller.message().contains(QStringLiteral("1.10.7")));
            // The refusal comes after the version question and before any run.
            QCOMPARE(runCount(), 0);
            QVERIFY(m_proxy->writes.isEmpty());
            return;
        }
        QCOMPARE(controller.state(), VpnState::Connected);
        // "as built" is the builder's output without adaptConfig(). expectedConfig(3) assumes
        // 1.12.0, so the rows marked current all expect the same document.
        const QByteArray expected = form == QLatin1String("as built")
                                        ? QByteArray::fromStdString(toCompactJson(ConfigBuilder::build(servers(3))))
                                        : expectedConfig(3);
        QCOMPARE(readFile(configPath()), expected);
        QCOMPARE(runCount(), 1);
    }

    void versionIsAskedOncePerCoreFile()
    {
        const QString core = m_dir.filePath(QStringLiteral("core-remembered"));
        QFile::remove(core);
        QVERIFY(QFile::copy(QStringLiteral(FAKE_CORE_PATH), core));
        VpnController::Options o = options();
        o.corePath = core;
        VpnController &controller = make(std::move(o));
        const auto versionCalls = [this] {
            int n = 0;
            for (const QStringList &call : calls())
                n += call.value(1) == QLatin1String("version");
            return n;
        };

        QCoro::waitFor(controller.connect());
        QCoro::waitFor(controller.disconnect());
        QCoro::waitFor(controller.connect());
        QCoro::waitFor(controller.disconnect());
        // Two connects, one question: the answer is remembered across a disconnect.
        QCOMPARE(versionCalls(), 1);

        // A replaced core is asked again.
        const struct timeval later[2] = {{::time(nullptr) + 60, 0}, {::time(nullptr) + 60, 0}};
        // The content stays the same and the times move 60 seconds ahead, so the remembered answer
        // has to be tied to the file's time and not to its path alone.
        QCOMPARE(::utimes(QFile::encodeName(core).constData(), later), 0);
        QCoro::waitFor(controller.connect());
        QCOMPARE(versionCalls(), 2);
        QCOMPARE(controller.state(), VpnState::Connected);
    }

    // The version is asked once at start-up, in the background; a connect that comes before the
    // answer waits for it instead of asking again.
    void versionIsAskedAtStartUp()
    {
        const QString core = m_dir.filePath(QStringLiteral("core-warm"));
        QFile::remove(core);
        QVERIFY(QFile::copy(QStringLiteral(FAKE_CORE_PATH), core));
        VpnController::Options o = options();
        o.corePath = core;
        VpnController &controller = make(std::move(o));
        const auto versionCalls = [this] {
            int n = 0;
            for (const QStringList &call : calls())
                n += call.value(1) == QLatin1String("version");
            return n;
        };
        // The spy has to exist before warmUp(), or a signal sent during that call would be missed.
        QSignalSpy asked(&controller, &VpnController::coreVersionAsked);
        controller.warmUp();
        QCOMPARE(controller.state(), VpnState::Disconnected);
        QCoro::waitFor(controller.connect()); // at once, while the question is out
        QCOMPARE(controller.state(), VpnState::Connected);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(versionCalls(), 1);
        QCOMPARE(calls().first().value(1), QStringLiteral("version"));
        QCOMPARE(readFile(configPath()), expectedConfig(3));
    }

    void failedProxyWriteIsAnErrorAndNextConnectRecovers()
    {
        m_proxy->failWrites = true;
        VpnController &controller = make(options());
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Error);
        QCOMPARE(controller.message(), QStringLiteral("proxy setting could not be written"));
        const qint64 first = runningCorePid();
        QVERIFY(alive(first)); // the core keeps running
        const QJsonObject users = m_proxy->user;
        // The user's values are saved before the writes are tried, so the record is there although
        // they failed.
        QCOMPARE(recordOf(markerPath()), users);

        // The next connect replaces that core instead of failing on its port. Part of our setting
        // may be in place by now: the record keeps the user's values, it is not saved again.
        m_proxy->failWrites = false;
        // Stands for a setting already changed in part. Had the second connect saved again, the
        // record would now hold ProxyEnable 1, and the final disconnect would restore that instead
        // of users.
        m_proxy->user = QJsonObject{{QStringLiteral("kind"), QStringLiteral("recording")}, {QStringLiteral("ProxyEnable"), 1}};
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Connected);
        QTRY_VERIFY(!alive(first));
        QVERIFY(runningCorePid() != first);
        QVERIFY(alive(runningCorePid()));
        QCOMPARE(m_proxy->saves, 1);
        QCoro::waitFor(controller.disconnect());
        QCOMPARE(m_proxy->writes.last(), RecordingProxy::restored(users));
    }

    void failedProxyWriteOnDisconnectKeepsTheCore()
    {
        VpnController &controller = make(options());
        QCoro::waitFor(controller.connect());
        const qint64 pid = runningCorePid();
        m_proxy->failWrites = true;
        // The failure comes out of the awaited task as an exception, and the state is Disconnected
        // all the same. The core is left running: the proxy setting still points at its port,
        // which would be dead without it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitBlocking(controller.disconnect()));
        QCOMPARE(controller.state(), VpnState::Disconnected);
        QVERIFY(alive(pid));
    }

    void quitWhileConnectedStopsCoreAndProxy()
    {
        VpnController &controller = make(options());
        QCoro::waitFor(controller.connect());
        const qint64 pid = runningCorePid();
        QVERIFY(alive(pid));

        QCoro::waitFor(controller.shutdown(2000ms));
        QVERIFY(!alive(pid)); // reaped before shutdown completed
        QCOMPARE(m_proxy->writes.last(), RecordingProxy::restored(m_proxy->user));
        QVERIFY(!QFile::exists(markerPath()));
        QVERIFY(!QFile::exists(configPath()));
        QCOMPARE(controller.state(), VpnState::Disconnected);
    }

    void quitWhileConnectingStopsTheStart()
    {
        VpnController &controller = make(options());
        QCoro::Task<> connecting = controller.connect();
        QTRY_VERIFY(runCount() == 1); // the core is up, the grace period runs
        const qint64 pid = runningCorePid();

        QCoro::waitFor(controller.shutdown(2000ms));
        QVERIFY(!alive(pid));
        // The connect has to end by itself after the shutdown; its task is awaited so that a late
        // state change would show in the next line.
        QCoro::waitFor(connecting);
        QCOMPARE(controller.state(), VpnState::Disconnected);
        QVERIFY(m_proxy->writes.isEmpty());
        QVERIFY(!QFile::exists(markerPath()));
    }

    // A disconnect or a quit while the configuration is being made on the worker: the connect
    // ends there, and nothing of it reaches the disk, the core or the proxy. A connect after the
    // disconnect runs as usual, and the late result of the first one changes nothing.
    void calledOffWhileTheConfigIsMade_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("disconnect") << QStringLiteral("disconnect");
        QTest::newRow("quit") << QStringLiteral("quit");
        QTest::newRow("disconnect, then connect again") << QStringLiteral("again");
    }
    void calledOffWhileTheConfigIsMade()
    {
        QFETCH(QString, how);
        int count = 3;
        // Keeps the job that makes the configuration from finishing until release(). In the
        // "again" case the second connect completes before that, so just the first job may be
        // held.
        HeldJobs held;
        VpnController::Options o =
            options([&count]() -> QCoro::Task<ServerList> { co_return ServerList(servers(count)); });
        o.runner = held.runner();
        VpnController &controller = make(std::move(o));
        Watch watch(controller);
        QCoro::Task<> first = controller.connect();
        QTRY_VERIFY(held.waiting());
        QCOMPARE(controller.state(), VpnState::Connecting);

        if (how == QLatin1String("quit")) {
            QCoro::waitFor(controller.shutdown(2000ms));
        } else {
            QCoro::waitFor(controller.disconnect());
        }
        QCOMPARE(controller.state(), VpnState::Disconnected);
        if (how == QLatin1String("again")) {
            // One server instead of three tells the two connects apart: a late result of the first
            // would bring 3 servers into the message and the file.
            count = 1;
            QCoro::waitFor(controller.connect());
            QCOMPARE(controller.state(), VpnState::Connected);
        }
        // This is -1 in the first two cases, where no core was started; it is used in the last one
        // alone.
        const qint64 pid = runningCorePid();
        // From here the first connect gets its result and has to find that it was called off.
        held.release();
        QCoro::waitFor(first);

        if (how == QLatin1String("again")) {
            QCOMPARE(watch.states, (QList<VpnState>{VpnState::Connecting, VpnState::Disconnected, VpnState::Connecting,
                                                    VpnState::Connected}));
            QCOMPARE(controller.message(), QStringLiteral("1 سرور"));
            QCOMPARE(readFile(configPath()), expectedConfig(1));
            QCOMPARE(runCount(), 1);
            QVERIFY(alive(pid));
            QCOMPARE(m_proxy->writes, (QStringList{QStringLiteral("ProxyServer=127.0.0.1:2080"), QStringLiteral("ProxyEnable=1")}));
            return;
        }
        QCOMPARE(watch.states, (QList<VpnState>{VpnState::Connecting, VpnState::Disconnected}));
        QCOMPARE(controller.state(), VpnState::Disconnected);
        QVERIFY(!QFile::exists(configPath()));
        QCOMPARE(runCount(), 0);
        QVERIFY(m_proxy->writes.isEmpty());
        QVERIFY(!QFile::exists(markerPath()));
    }

    // The same for a disconnect during the grace: the core that was starting goes, the state
    // stays disconnected instead of turning into "the core did not start".
    void disconnectDuringTheGraceEndsTheConnect()
    {
        VpnController::Options o = options();
        o.grace = 1500ms; // the disconnect comes well within it
        VpnController &controller = make(std::move(o));
        Watch watch(controller);
        QCoro::Task<> connecting = controller.connect();
        // The core's own record shows that it was started, which puts the disconnect inside the
        // grace and not before it.
        QTRY_VERIFY(runCount() == 1);
        const qint64 pid = runningCorePid();
        QCoro::waitFor(controller.disconnect());
        QCoro::waitFor(connecting);
        QCOMPARE(watch.states, (QList<VpnState>{VpnState::Connecting, VpnState::Disconnected}));
        QTRY_VERIFY(!alive(pid));
        QTRY_VERIFY(!QFile::exists(configPath()));
        QVERIFY(m_proxy->writes.isEmpty());
    }

    void startUpRecoversFromTheRecord()
    {
        auto proxy = std::make_shared<RecordingProxy>(m_proxy);
        // False stands for nothing recovered: here there is no record, and at the end of this test
        // the write fails. The marker file tells the two apart.
        QVERIFY(!QCoro::waitFor(VpnController::recoverProxy(proxy, markerPath(), configPath())));
        QVERIFY(m_proxy->writes.isEmpty());

        // A run that crashed while connected left the record and the core's configuration.
        {
            VpnController &controller = make(options());
            QCoro::waitFor(controller.connect());
            QVERIFY(QFile::exists(markerPath()));
            // The destructor ends the core but leaves the proxy setting, the record and the
            // configuration in place. The reference controller must not be used after this.
            m_controllers.clear(); // gone without a disconnect, as in a crash
        }
        QVERIFY(QFile::exists(configPath()));
        m_proxy->writes.clear();
        QVERIFY(QCoro::waitFor(VpnController::recoverProxy(proxy, markerPath(), configPath())));
        QCOMPARE(m_proxy->writes, QStringList{RecordingProxy::restored(m_proxy->user)});
        QVERIFY(!QFile::exists(markerPath()));
        QVERIFY(!QFile::exists(configPath()));

        // An older Velto's bare marker holds no values: the proxy is switched off, as then.
        QVERIFY(QDir().mkpath(QFileInfo(markerPath()).absolutePath()));
        QFile marker(markerPath());
        QVERIFY(marker.open(QIODevice::WriteOnly));
        // This line is not JSON and holds no saved values, so there is nothing to restore and the
        // single write turns the proxy off.
        marker.write("127.0.0.1:2080\n");
        marker.close();
        m_proxy->writes.clear();
        QVERIFY(QCoro::waitFor(VpnController::recoverProxy(proxy, markerPath())));
        QCOMPARE(m_proxy->writes, QStringList{QStringLiteral("ProxyEnable=0")});
        QVERIFY(!QFile::exists(markerPath()));

        // A failed write keeps the record for the next start.
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        m_proxy->failWrites = true;
        QVERIFY(!QCoro::waitFor(VpnController::recoverProxy(proxy, markerPath())));
        QVERIFY(QFile::exists(markerPath()));
    }

    // A link planted where the folder should be (a shared temporary folder) is not followed: the
    // passwords would land wherever it points.
    void plantedLinkForTheFolderIsRefused()
    {
        const QString target = m_dir.filePath(QStringLiteral("elsewhere"));
        // The target is a real folder that could be written to, so following the link would
        // succeed and show up as config.json there.
        QVERIFY(QDir().mkpath(target));
        const QString link = m_dir.filePath(QStringLiteral("planted"));
        QVERIFY(QFile::link(target, link));
        VpnController::Options o = options();
        o.workDir = link;
        VpnController &controller = make(std::move(o));
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Error);
        QVERIFY(!QFile::exists(target + QStringLiteral("/config.json")));
        QVERIFY(calls().isEmpty());
    }

    void destroyingTheControllerKillsTheCore()
    {
        VpnController &controller = make(options());
        QCoro::waitFor(controller.connect());
        const qint64 pid = runningCorePid();
        m_controllers.clear();
        // No polling here: the destructor has to kill the core and wait for its exit, since one
        // that was not yet reaped would still count as alive.
        QVERIFY(!alive(pid));
    }
};

// A QCoreApplication is enough; its event loop drives the processes, timers and coroutines. The
// moc output below has to follow the class.
QTEST_GUILESS_MAIN(TestVpnController)
#include "test_vpn_controller.moc"
