// The host window: shown once, only after its content's first frame; exit codes.

#include "host_window.h"
#include "run_host.h"
#include "preference_store.h"
#include "velto_app.h"
#include "vpn_controller.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace velto;

namespace {

// Counts what happens to the window, in order.
class WindowLog : public QObject {
public:
    int shows = 0;
    int paints = 0;
    int paintsAtReveal = -1;
    int reveals = 0;
    QWidget *content = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            ++shows;
        if (event->type() == QEvent::Paint && watched == content)
            ++paints;
        return false;
    }
};

// A colour of its own, so that the picture on screen tells whether the content has been drawn.
const QColor kContentColour(0x1e, 0x64, 0x32);

class PaintedContent : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kContentColour); }
};

// Watches the window, closes it (as the user would) once it has been revealed, and records the
// window's picture at that moment.
struct Driver {
    WindowLog log;
    QImage atReveal;
    QImage onScreenAtReveal; // what the window system holds, not a fresh rendering
    QString title;
    QRect frame;

    AppEntry entryWith(std::function<QWidget *()> makeContent)
    {
        return [this, makeContent](QMainWindow *window, const QStringList &) {
            log.content = makeContent();
            window->setCentralWidget(log.content);
            window->installEventFilter(&log);
            log.content->installEventFilter(&log);
            auto *host = qobject_cast<HostWindow *>(window);
            if (!host)
                return false;
            QObject::connect(host, &HostWindow::revealed, host, [this, host] {
                ++log.reveals;
                log.paintsAtReveal = log.paints;
                atReveal = host->grab().toImage();
                if (QScreen *screen = host->screen())
                    onScreenAtReveal = screen->grabWindow(host->winId()).toImage();
                title = host->windowTitle();
                frame = host->frameGeometry();
                QTimer::singleShot(50, host, &QWidget::close);
            });
            return true;
        };
    }
};

} // namespace

class TestHostWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_store.isValid());
    }

    void showsOnceAfterTheFirstFrameAndExitsZero()
    {
        Driver driver;
        const int code = runHost(*qApp, driver.entryWith([] { return new PaintedContent; }), {});
        QCOMPARE(code, 0);
        QCOMPARE(driver.log.reveals, 1);
        QCOMPARE(driver.log.shows, 1);
        QVERIFY(driver.log.paintsAtReveal >= 1); // revealed only after a frame was drawn
        // ... and that frame is what the window shows at that moment (a window revealed before its
        // first frame would show the empty backing store here).
        QVERIFY(!driver.onScreenAtReveal.isNull());
        const QImage &shown = driver.onScreenAtReveal;
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        QVERIFY2(centre == kContentColour, qPrintable(centre.name()));
        QCOMPARE(driver.title, QStringLiteral("velto"));
        QCOMPARE(driver.frame, QRect(QPoint(10, 10), QSize(1280, 720)));
    }

    void entryFailureShowsNothingAndExitsOne()
    {
        WindowLog log;
        bool called = false;
        const AppEntry failing = [&](QMainWindow *window, const QStringList &arguments) {
            called = true;
            window->installEventFilter(&log);
            return arguments.isEmpty() && false;
        };
        QCOMPARE(runHost(*qApp, failing, {}), 1);
        QVERIFY(called);
        QCOMPARE(log.shows, 0);
        QCOMPARE(runHost(*qApp, AppEntry(), {}), 1);
    }

    void afterLoopRunsWhileTheWindowLivesAndOnlyAfterANormalClose()
    {
        // The Windows entry uninitialises COM here: after the loop, before the window is destroyed,
        // and not at all when the window could not be set up.
        const auto hostWindows = [] {
            int count = 0;
            for (QWidget *widget : QApplication::topLevelWidgets())
                count += qobject_cast<HostWindow *>(widget) ? 1 : 0;
            return count;
        };
        Driver driver;
        int calls = 0;
        int windowsDuringCall = -1;
        const int code = runHost(*qApp, driver.entryWith([] { return new PaintedContent; }), {}, [&] {
            ++calls;
            windowsDuringCall = hostWindows();
        });
        QCOMPARE(code, 0);
        QCOMPARE(calls, 1);
        QCOMPARE(windowsDuringCall, 1);
        QCOMPARE(hostWindows(), 0);

        const AppEntry failing = [](QMainWindow *, const QStringList &) { return false; };
        QCOMPARE(runHost(*qApp, failing, {}, [&] { ++calls; }), 1);
        QCOMPARE(calls, 1);
    }

    void revealedEvenWhenNoFrameComes()
    {
        // Content that never paints must not leave the window hidden for good.
        HostWindow window;
        auto *content = new QWidget;
        content->setUpdatesEnabled(false);
        window.setCentralWidget(content);
        QSignalSpy revealed(&window, &HostWindow::revealed);
        window.revealAtFirstFrame(100);
        QVERIFY(revealed.wait(5000));
        QVERIFY(window.isRevealed());
        QVERIFY(window.isVisible());
        QTest::qWait(150);
        QCOMPARE(revealed.size(), 1);
    }

    void startToTheTrayStaysHiddenUntilShown()
    {
        HostWindow window;
        window.setCentralWidget(new QWidget);
        window.setProperty(HostWindow::kStartHiddenProperty, true);
        QSignalSpy revealed(&window, &HostWindow::revealed);
        window.revealAtFirstFrame(100);
        // Longer than the fallback: still hidden, nothing revealed.
        QVERIFY(!revealed.wait(400));
        QVERIFY(!window.isVisible());
        QVERIFY(!window.isRevealed());

        // The tray's "show": revealed at its first frame, sized like a normal start.
        window.show();
        QVERIFY(revealed.wait(5000));
        QVERIFY(window.isVisible());
        QCOMPARE(revealed.size(), 1);
    }

    void argumentsReachTheEntryInOrder()
    {
        QStringList seen;
        const AppEntry entry = [&seen](QMainWindow *, const QStringList &arguments) {
            seen = arguments;
            return false;
        };
        const QStringList arguments{QStringLiteral("first"), QString(), QString::fromUtf8("\xd8\xb3\xd8\xb1\xd9\x88\xd8\xb1")};
        runHost(*qApp, entry, arguments);
        QCOMPARE(seen, arguments);
    }

    void theRealScreenIsDarkFromItsFirstFrame()
    {
        // The application's own screen, kept away from the network and the machine's proxy.
        Driver driver;
        const QString storeFolder = m_store.path();
        const int code = runHost(*qApp, driver.entryWith([storeFolder] {
            // Lives as long as the program, as the app's own store does.
            static PreferenceStore store(storeFolder + QStringLiteral("/preferences.json"));
            VeltoApp::Options options;
            options.home.store = &store;
            options.home.gatewayOrigin = QStringLiteral("https://127.0.0.1");
            VpnController::Options tunnel;
            tunnel.workDir = storeFolder;
            tunnel.markerPath = storeFolder + QStringLiteral("/marker");
            options.home.tunnel = new VpnController(tunnel, qApp);
            options.home.openUrl = [](const QUrl &) {};
            return new VeltoApp(options);
        }), {});
        QCOMPARE(code, 0);
        QCOMPARE(driver.log.shows, 1);
        QCOMPARE(driver.log.reveals, 1);
        QVERIFY(!driver.atReveal.isNull());
        // Corners and centre: the screen's background or the scene over it, never a light colour.
        const QImage &image = driver.atReveal;
        const QList<QPoint> probes{{2, 2}, {image.width() - 3, 2}, {2, image.height() - 3},
                                   {image.width() - 3, image.height() - 3}, {image.width() / 2, image.height() - 60}};
        for (const QPoint &probe : probes) {
            const QColor c = image.pixelColor(probe);
            QVERIFY2(qMax(c.red(), qMax(c.green(), c.blue())) < 64,
                     qPrintable(QStringLiteral("light pixel %1 at %2,%3").arg(c.name()).arg(probe.x()).arg(probe.y())));
        }
    }

private:
    QTemporaryDir m_store;
};

QTEST_MAIN(TestHostWindow)
#include "test_host_window.moc"
