// The tray: its model as a function of the tunnel's state, the icons, and the menu's glue.
#include "tray_art.h"
#include "tray_icon.h"
#include "tray_model.h"
#include "vpn_controller.h"

#include <QAction>
#include <QCoro/QCoroTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

using namespace velto;
using namespace std::chrono_literals;
using Mark = TrayModel::Mark;

// Registers TrayModel with Qt's meta-type system, through which QTest stores the expected column
// and QFETCH reads it back.
Q_DECLARE_METATYPE(TrayModel)

class TestTray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs this with model() by the _data suffix: it fills the table once, then model()
    // runs again for each row.
    void model_data()
    {
        QTest::addColumn<TrayInputs>("in");
        QTest::addColumn<TrayModel>("expected");
        // Fields not set here keep TrayInputs' own defaults, so the rows for the four states also
        // depend on those defaults for the login and start options.
        const auto inputs = [](VpnState s, QString message = {}) {
            TrayInputs in;
            in.state = s;
            in.message = std::move(message);
            return in;
        };
        // The three option fields are left at TrayModel's defaults. A row about the options has to
        // set them on the returned value.
        const auto model = [](bool lit, Mark mark, QString tip, QString toggle, bool enabled) {
            TrayModel m;
            m.lit = lit;
            m.mark = mark;
            m.toolTip = std::move(tip);
            m.toggleText = std::move(toggle);
            m.toggleEnabled = enabled;
            return m;
        };
        QTest::newRow("disconnected: dimmed, connect")
            << inputs(VpnState::Disconnected) << model(false, Mark::None, QStringLiteral("برای اتصال لمس کن"), QStringLiteral("اتصال"), true);
        QTest::newRow("connecting: marked, toggle disabled")
            << inputs(VpnState::Connecting) << model(false, Mark::Connecting, QStringLiteral("در حال اتصال…"), QStringLiteral("اتصال"), false);
        QTest::newRow("connected: lit, server count, disconnect")
            << inputs(VpnState::Connected, QStringLiteral("3 سرور"))
            << model(true, Mark::None, QStringLiteral("متصل شد\n3 سرور"), QStringLiteral("قطع اتصال"), true);
        // The message goes in but must not come out: the expected tip is the general error text
        // alone. In the connected row the message does appear, after a line break.
        QTest::newRow("error: marked, connect again, no message in the tip")
            << inputs(VpnState::Error, QStringLiteral("Exception: sing-box.exe کنار برنامه نیست"))
            << model(false, Mark::Error, QStringLiteral("خطا در اتصال"), QStringLiteral("اتصال"), true);

        // Both objects are changed and used again for the next row. That works because streaming
        // into a row stores a copy, so the first row keeps the values it had.
        TrayInputs options = inputs(VpnState::Disconnected);
        options.startAtLoginAvailable = true;
        options.startAtLogin = true;
        options.connectAtStart = true;
        TrayModel checked = model(false, Mark::None, QStringLiteral("برای اتصال لمس کن"), QStringLiteral("اتصال"), true);
        checked.startAtLoginAvailable = checked.startAtLogin = checked.connectAtStart = true;
        QTest::newRow("both options on") << options << checked;
        // The input still has startAtLogin true, yet the expected model has it false: availability
        // overrides the setting. connectAtStart stays true on both sides, as it doesn't depend on
        // availability.
        options.startAtLoginAvailable = false;  // no entry on this system: never shown as on
        checked.startAtLoginAvailable = checked.startAtLogin = false;
        QTest::newRow("start at login unavailable") << options << checked;
    }

    void model()
    {
        QFETCH(TrayInputs, in);
        QFETCH(TrayModel, expected);
        // The fields are compared one by one, so a failure names the field that differs. A field
        // added to TrayModel goes unchecked until it gets a line here.
        const TrayModel got = trayModel(in);
        QCOMPARE(got.lit, expected.lit);
        QCOMPARE(got.mark, expected.mark);
        QCOMPARE(got.toolTip, expected.toolTip);
        QCOMPARE(got.toggleText, expected.toggleText);
        QCOMPARE(got.toggleEnabled, expected.toggleEnabled);
        QCOMPARE(got.startAtLoginAvailable, expected.startAtLoginAvailable);
        QCOMPARE(got.startAtLogin, expected.startAtLogin);
        QCOMPARE(got.connectAtStart, expected.connectAtStart);
    }

    void icons_data()
    {
        QTest::addColumn<bool>("lit");
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<QRgb>("dot");  // 0: no dot
        QTest::newRow("dimmed") << false << Mark::None << QRgb(0);
        QTest::newRow("lit") << true << Mark::None << QRgb(0);
        // QRgb is laid out as alpha, red, green, blue: 0xFFFFB347 is opaque, with red 255, green
        // 179 and blue 71.
        QTest::newRow("connecting") << false << Mark::Connecting << QRgb(0xFFFFB347);
        QTest::newRow("error") << false << Mark::Error << QRgb(0xFFCF6679);
    }

    void icons()
    {
        QFETCH(bool, lit);
        QFETCH(Mark, mark);
        QFETCH(QRgb, dot);
        // The sample points below are fixed pixels chosen for size 64; another size means moving
        // them too.
        const QImage image = trayImage(lit, mark, 64).convertToFormat(QImage::Format_ARGB32);
        // The orb's body, left of centre (away from the dot): orange when lit, a faint grey when not.
        const QColor body = image.pixelColor(24, 28);
        if (lit) {
            // Red must lead blue by more than 80: red 200 with blue 100 passes, red 200 with blue
            // 120 does not. The pixel must also be nearly opaque.
            QVERIFY2(body.red() > body.blue() + 80 && body.alpha() > 240, qPrintable(body.name(QColor::HexArgb)));
        } else {
            // Near-equal red and blue stand for grey, and an alpha of at most 169 for faint.
            QVERIFY2(qAbs(body.red() - body.blue()) < 8 && body.alpha() < 170, qPrintable(body.name(QColor::HexArgb)));
        }
        // The dot sits in the lower right corner.
        const QColor corner = image.pixelColor(49, 49);
        // A dot must match exactly, so the sampled pixel has to lie inside it, clear of any
        // blended edge. Without a dot the corner may hold anything but the two dot colours.
        if (dot)
            QCOMPARE(corner.rgba(), dot);
        else
            QVERIFY2(corner.rgba() != 0xFFFFB347 && corner.rgba() != 0xFFCF6679, qPrintable(corner.name(QColor::HexArgb)));
    }

    void menuFollowsTheTunnel()
    {
        // A loader that takes a moment and a core that is not there: connecting, then error.
        QTemporaryDir dir;
        // The temporary folder is declared before the controller and so is destroyed after it; the
        // paths handed over stay valid for the controller's whole life.
        VpnController::Options o;
        o.loader = []() -> QCoro::Task<ServerList> {
            // The coroutine suspends here and can resume only from the event loop. The checks made
            // straight after the toggle therefore still find the tunnel connecting.
            co_await QCoro::sleepFor(150ms);
            co_return ServerList();
        };
        o.corePath = dir.filePath(QStringLiteral("no-core"));
        o.workDir = dir.filePath(QStringLiteral("work"));
        VpnController tunnel(std::move(o));

        // The callbacks below hold references to these locals, and the tray holds a pointer to the
        // tunnel. Both are declared before the tray, so they outlive it.
        int shown = 0, quits = 0;
        bool login = false, connectAtStart = false;
        TrayIcon::Actions actions;
        actions.showWindow = [&shown] { ++shown; };
        actions.quit = [&quits] { ++quits; };
        actions.startAtLogin = [&login] { return login; };
        actions.setStartAtLogin = [&login](bool on) { login = on; return true; };
        actions.connectAtStart = [&connectAtStart] { return connectAtStart; };
        actions.setConnectAtStart = [&connectAtStart](bool on) { connectAtStart = on; };
        TrayIcon tray(&tunnel, actions);

        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("برای اتصال لمس کن"));
        QVERIFY(tray.toggleAction()->isEnabled());
        // A disabled action ignores trigger(), which is why the enabled state is checked first.
        tray.toggleAction()->trigger();  // the orb's toggle
        QCOMPARE(tunnel.state(), VpnState::Connecting);
        QVERIFY(!tray.toggleAction()->isEnabled());
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("در حال اتصال…"));
        // Runs the event loop until the state is reached or the macro's timeout expires; without
        // it the loader's sleep would never end.
        QTRY_COMPARE(tunnel.state(), VpnState::Error);
        QVERIFY(tray.toggleAction()->isEnabled());
        QCOMPARE(tray.model().mark, Mark::Error);

        // The options: the menu writes through, and shows what the setting now is.
        tray.startAtLoginAction()->trigger();
        QVERIFY(login);
        QVERIFY(tray.startAtLoginAction()->isChecked());
        login = false;  // removed from outside: the menu shows it when it opens next
        // Changing the variable sends no signal, so the check mark is stale until the menu reads
        // the setting again. Emitting the signal by hand causes that without opening a menu.
        emit tray.menu()->aboutToShow();
        QVERIFY(!tray.startAtLoginAction()->isChecked());
        tray.connectAtStartAction()->trigger();
        QVERIFY(connectAtStart);
        QVERIFY(tray.connectAtStartAction()->isChecked());

        // A click on the icon and the menu's item show the window; quit quits.
        emit tray.icon()->activated(QSystemTrayIcon::Trigger);
        // The click brings the count to 1 and this item to 2, so the single comparison covers both
        // routes.
        tray.showAction()->trigger();
        QCOMPARE(shown, 2);
        // Context is the request for the menu, so it must leave the window alone and the count at
        // 2.
        emit tray.icon()->activated(QSystemTrayIcon::Context);
        QCOMPARE(shown, 2);
        // The callback just counts, so the test process goes on after quitting is asked for.
        tray.quitAction()->trigger();
        QCOMPARE(quits, 1);
    }
};

// With Qt Widgets in use this macro creates a QApplication, which the menu and the tray icon need
// before they can be built.
QTEST_MAIN(TestTray)
#include "test_tray.moc"
