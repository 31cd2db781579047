// When the tunnel ends without the user asking: the real controller against the fake core.
#include "drop_watch.h"

#include "recording_proxy.h"
#include "vpn_controller.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace velto;
using namespace std::chrono_literals;
using test::RecordingProxy;

namespace {

// Connect and Toggle are the same call on the tunnel and differ in the state the test expects
// afterwards. UnattendedConnect is a Connect that the watch has been told about first.
enum class Step { Connect, UnattendedConnect, Toggle, KillCore, Quit };


} // namespace


class TestDropWatch : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    VpnController::Options options(bool coreThere)
    {
        VpnController::Options o;
        o.loader = []() -> QCoro::Task<ServerList> {
            nlohmann::ordered_json record = {{"type", "shadowsocks"}, {"tag", "a"}, {"server", "s.example.com"},
                                             {"server_port", 8388}, {"method", "aes-256-gcm"}, {"password", "pw"}};
            co_return ServerList(std::vector<Outbound>{record});
        };
        o.grace = 300ms;
        // The no-core file is never created, so a connect in those rows ends in the error state.
        o.corePath = coreThere ? QStringLiteral(FAKE_CORE_PATH) : m_dir.filePath(QStringLiteral("no-core"));
        o.workDir = m_dir.filePath(QStringLiteral("work"));
        o.proxy = std::make_shared<RecordingProxy>(std::make_shared<RecordingProxy::Log>());
        o.versionDeadline = 3000ms;
        return o;
    }

    // Returns the first child process that is running, or null when none is; finished ones may
    // still be in the child list and are passed over. The end of oncePerDrop relies on null
    // meaning that no core is left.
    static QProcess *core(VpnController &tunnel)
    {
        for (QProcess *process : tunnel.findChildren<QProcess *>()) {
            if (process->state() == QProcess::Running)
                return process;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // Child processes inherit the environment, so this has to be set before a core starts.
        qputenv("FAKE_CORE_RUN", "stay");
    }

    void oncePerDrop_data()
    {
        QTest::addColumn<bool>("coreThere");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<int>("drops");
        using S = Step;
        QTest::newRow("core dies while connected") << true << QList<S>{S::Connect, S::KillCore} << 1;
        QTest::newRow("two drops, two words") << true << QList<S>{S::Connect, S::KillCore, S::Connect, S::KillCore} << 2;
        QTest::newRow("user disconnects") << true << QList<S>{S::Connect, S::Toggle} << 0;
        QTest::newRow("quit while connected") << true << QList<S>{S::Connect, S::Quit} << 0;
        // This row and the next fail in the same way; just the announcement to the watch differs,
        // and with it whether a drop is reported.
        QTest::newRow("connect at start fails") << false << QList<S>{S::UnattendedConnect} << 1;
        QTest::newRow("a tap's connect fails") << false << QList<S>{S::Connect} << 0;
        QTest::newRow("connect at start, then user disconnects") << true << QList<S>{S::UnattendedConnect, S::Toggle} << 0;
        QTest::newRow("connect at start, then the core dies") << true << QList<S>{S::UnattendedConnect, S::KillCore} << 1;
    }

    void oncePerDrop()
    {
        QFETCH(bool, coreThere);
        QFETCH(QList<Step>, steps);
        QFETCH(int, drops);
        VpnController tunnel(options(coreThere));
        // Declared after the tunnel it watches, so it is destroyed first.
        DropWatch watch(&tunnel);
        QSignalSpy spy(&watch, &DropWatch::dropped);

        for (const Step step : steps) {
            switch (step) {
            case Step::UnattendedConnect:
                // Has to come before the toggle: once that is over, the connect has already
                // succeeded or failed.
                watch.expectUnattendedConnect();
                [[fallthrough]];
            case Step::Connect:
                QCoro::waitFor(tunnel.toggle());
                QCOMPARE(tunnel.state(), coreThere ? VpnState::Connected : VpnState::Error);
                break;
            case Step::Toggle:
                QCoro::waitFor(tunnel.toggle());
                QCOMPARE(tunnel.state(), VpnState::Disconnected);
                break;
            case Step::KillCore: {
                QProcess *process = core(tunnel);
                QVERIFY(process);
                ::kill(pid_t(process->processId()), SIGKILL);
                // The kill is noticed when the event loop delivers the process exit, so the state
                // is polled.
                QTRY_VERIFY(tunnel.state() != VpnState::Connected);
                break;
            }
            case Step::Quit:
                QCoro::waitFor(tunnel.shutdown(2000ms));
                break;
            }
        }
        // Every core gone and its exit seen: nothing more can come.
        QTRY_VERIFY(!core(tunnel));
        QCoreApplication::processEvents();
        // The count is exact, so a second report for the same drop fails too. The signal's
        // argument equals coreThere because each drop with a core follows an established
        // connection, and the one without a core follows a failed connect.
        QCOMPARE(spy.count(), drops);
        // A lost tunnel, or a connect of the program's own that never came up.
        for (const QList<QVariant> &drop : spy)
            QCOMPARE(drop.at(0).toBool(), coreThere);
    }
};

QTEST_GUILESS_MAIN(TestDropWatch)
#include "test_drop_watch.moc"
