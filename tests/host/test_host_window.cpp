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
    int showsBeforeFirstPaint = -1; // shows seen when the content first painted
    int paints = 0;
    int paintsAtReveal = -1;
    int reveals = 0;
    QWidget *content = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            ++shows;
        if (event->type() == QEvent::Paint && watched == content && paints++ == 0)
            showsBeforeFirstPaint = shows;
        return false;
    }
};

class PaintedContent : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x05, 0x05, 0x07)); }
};

// Watches the window, closes it (as the user would) once it has been revealed, and records the
// window's picture at that moment.
struct Driver {
    WindowLog log;
    QImage atReveal;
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
        QCOMPARE(driver.log.showsBeforeFirstPaint, 1); // painted only once shown, never before
        QVERIFY(driver.log.paintsAtReveal >= 1);      // revealed only after a frame was drawn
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
            PreferenceStore::setFolderOverride(storeFolder);
            VeltoApp::Options options;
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
