// Connect at start from a configured and an unconfigured store, and what a start's arguments ask
// of the window.
#include "drop_watch.h"
#include "test_store.h"
#include "preference_store.h"
#include "start_options.h"
#include "subscription_store.h"
#include "vpn_controller.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace velto;

// Covers both halves of a start: whether it connects by itself, and whether the window is shown
// for the arguments given.
class TestStartOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the standard paths to a separate place, so the user's own settings are not
    // touched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // All four combinations of the two conditions; only the option together with a subscription
    // may connect.
    void connectAtStartConnectsOnce_data()
    {
        QTest::addColumn<bool>("optionOn");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("connects");
        QTest::newRow("on, subscription configured") << true << true << true;
        QTest::newRow("on, no subscription") << true << false << false;
        QTest::newRow("off, subscription configured") << false << true << false;
        QTest::newRow("off, no subscription") << false << false << false;
    }

    void connectAtStartConnectsOnce()
    {
        QFETCH(bool, optionOn);
        QFETCH(bool, configured);
        QFETCH(bool, connects);
        QTemporaryDir dir;
        PreferenceStore store(dir.filePath(QStringLiteral("preferences.json")));
        if (configured)
            store.write(keys::subUrl, QStringLiteral("https://127.0.0.1/s/abcdefghij12"));
        // Read back through its own getter first, so a wrong result further down cannot come from
        // an option that was not stored.
        setConnectAtStart(store, optionOn);
        QCOMPARE(connectAtStartEnabled(store), optionOn);

        // The loader stands for the download; the core is missing, so the connect ends in error.
        auto loads = std::make_shared<int>(0);
        VpnController::Options o;
        // The counter is shared with the lambda, which moves into the controller with the options;
        // the test keeps its own pointer to read the count.
        o.loader = [loads]() -> QCoro::Task<ServerList> {
            ++*loads;
            co_return ServerList();
        };
        // The path lies in the fresh temporary directory, where nothing creates a file of that
        // name.
        o.corePath = dir.filePath(QStringLiteral("no-core"));
        o.workDir = dir.filePath(QStringLiteral("work"));
        VpnController tunnel(std::move(o));
        // Watch and spy exist before the connect starts, so a failure is counted however early it
        // comes.
        DropWatch watch(&tunnel);
        QSignalSpy drops(&watch, &DropWatch::dropped);

        QCOMPARE(connectAtStart(tunnel, store, &watch), connects);
        if (connects) {
            // The connect goes on in the event loop after the call returns, so the state is
            // polled. One load shows that a single attempt was made.
            QTRY_COMPARE(tunnel.state(), VpnState::Error);
            QCOMPARE(*loads, 1);
            QCOMPARE(drops.count(), 1);  // nobody tapped: the failure is told
        } else {
            // Gives a connect that was wrongly queued the chance to start, so the checks below
            // would notice it.
            QCoreApplication::processEvents();
            QCOMPARE(tunnel.state(), VpnState::Disconnected);
            QCOMPARE(*loads, 0);
        }
    }

    void signOutErasesTheOption()
    {
        // Like every other key: the next account starts with it off.
        QTemporaryDir dir;
        velto::test::openTestStore(dir.path());
        setConnectAtStart(velto::test::testStore(), true);
        QVERIFY(connectAtStartEnabled(velto::test::testStore()));
        // Signing out is a coroutine; waitFor runs it to its end before the option is read again.
        QCoro::waitFor(SubscriptionStore::signOut(velto::test::testStore()));
        QVERIFY(!connectAtStartEnabled(velto::test::testStore()));
        velto::test::openTestStore(QString());
    }

    // Of these rows only "--tray" keeps the window hidden; an argument that is not known counts
    // like a plain start.
    void argumentsAskTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a plain start (handed over)") << QStringList{} << true;
        QTest::newRow("the login entry") << QStringList{QStringLiteral("--tray")} << false;
        QTest::newRow("something else") << QStringList{QStringLiteral("--other")} << true;
    }

    void argumentsAskTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        QWidget window;
        // The widget starts out hidden, so being visible afterwards can only come from this call.
        answerStart(&window, arguments);
        QCOMPARE(window.isVisible(), shown);
        // A minimised window comes back restored.
        window.showMinimized();
        answerStart(&window, arguments);
        // With "--tray" the second call must leave the minimised window alone; in the other rows
        // it must restore it.
        QCOMPARE(window.isMinimized(), !shown);
    }
};

QTEST_MAIN(TestStartOptions)
#include "test_start_options.moc"
