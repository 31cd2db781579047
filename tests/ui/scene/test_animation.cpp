/*
 * Tests an easing function, a value animated over a duration, and the frame ticker that can drive
 * it. Most controller tests hand made-up times to advanceTo, so their results do not hang on real
 * frames; driveByTicker joins the two classes and lets real frames move the value. A run counts
 * from the first frame it gets, so a test sends one frame to start it and another to move it. The
 * ticker tests turn the event loop and check order and counts under long timeouts.
 */
#include "animation_controller.h"
#include "frame_ticker.h"

#include <QEasingCurve>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace velto;
using namespace std::chrono_literals;

class TestAnimation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void easeOutCubicMatchesBezier()
    {
        // The spline starts at (0, 0) by itself; the segment adds two control points and the end
        // (1, 1).
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
        for (int i = 0; i <= 1000; ++i) {
            const double x = i / 1000.0;
            QVERIFY2(std::abs(easeOutCubic(x) - curve.valueForProgress(x)) < 1e-3,
                     qPrintable(QString::number(x)));
        }
        // Progress outside 0 to 1 is held at the nearer end, so -2 gives 0 and 3 gives 1.
        QCOMPARE(easeOutCubic(0), 0.0);
        QCOMPARE(easeOutCubic(1), 1.0);
        QCOMPARE(easeOutCubic(-2), 0.0);
        QCOMPARE(easeOutCubic(3), 1.0);
        // Near 0 the curve leaves at the slope 0.61 / 0.215.
        QVERIFY(std::abs(easeOutCubic(0.0011) / 0.0011 - 0.61 / 0.215) < 0.02);
    }

    void forwardRunsOverItsDuration()
    {
        AnimationController c(1200ms, nullptr);
        QSignalSpy finished(&c, &AnimationController::finished);
        c.forward(0.0);
        c.advanceTo(5'000'000us);  // the run's first frame does not move it
        QCOMPARE(c.value(), 0.0);
        // 600 ms after the first frame is half of the 1200 ms; the time before that frame does not
        // count.
        c.advanceTo(5'600'000us);
        QVERIFY(std::abs(c.value() - 0.5) < 1e-12);
        QVERIFY(c.isAnimating());
        c.advanceTo(6'300'000us);
        QCOMPARE(c.value(), 1.0);
        QVERIFY(!c.isAnimating());
        QCOMPARE(finished.count(), 1);
        c.advanceTo(7'000'000us);
        QCOMPARE(c.value(), 1.0);
    }

    void runsFromTheCurrentValue_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("after");  // microseconds after the run's first frame
        QTest::addColumn<double>("expected");
        // The duration is that of a full way from 0 to 1, and a shorter way takes its share of it:
        // 900 of 1800 ms moves the value by 0.5, and 0.6 down to 0 takes 0.6 * 1800 = 1080 ms.
        QTest::newRow("reverse mid-flight") << 0.6 << false << qint64(900'000) << 0.1;
        QTest::newRow("reverse to the end") << 0.6 << false << qint64(1'080'000) << 0.0;
        QTest::newRow("forward mid-flight") << 0.25 << true << qint64(900'000) << 0.75;
        QTest::newRow("forward the rest") << 0.25 << true << qint64(1'350'000) << 1.0;
    }

    void runsFromTheCurrentValue()
    {
        QFETCH(double, start);
        QFETCH(bool, forward);
        QFETCH(qint64, after);
        QFETCH(double, expected);
        AnimationController c(1800ms, nullptr);
        c.setValue(start);
        forward ? c.forward() : c.reverse();
        c.advanceTo(1'000'000us);
        c.advanceTo(std::chrono::microseconds(1'000'000 + after));
        QVERIFY2(std::abs(c.value() - expected) < 1e-9, qPrintable(QString::number(c.value())));
    }

    void forwardFromZeroRestartsAFinishedRun()
    {
        AnimationController c(1200ms, nullptr);
        c.setValue(1.0);
        QSignalSpy changed(&c, &AnimationController::valueChanged);
        // The jump to 0 is made and announced in the call itself, before any frame.
        c.forward(0.0);
        QCOMPARE(c.value(), 0.0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(c.isAnimating());
        c.reverse();  // already at 0: ends at once
        QVERIFY(!c.isAnimating());
    }

    void driveByTicker()
    {
        FrameTicker ticker;
        // Given a ticker, the controller needs no advanceTo from the test; frames arrive while
        // wait turns the event loop.
        AnimationController c(100ms, &ticker);
        QSignalSpy done(&c, &AnimationController::finished);
        c.forward();
        ticker.start();
        QVERIFY(done.wait(5000));
        QCOMPARE(c.value(), 1.0);
    }

    void tickerStartsAtZeroAndCounts()
    {
        std::vector<std::chrono::microseconds> seen;
        FrameTicker ticker([&](std::chrono::microseconds e) { seen.push_back(e); });
        QSignalSpy ticked(&ticker, &FrameTicker::ticked);
        ticker.start();
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 4, 5000);
        QCOMPARE(seen.front(), 0us);
        for (std::size_t i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i] > seen[i - 1]);
        // No event is handled between the wait above and this line, so the callback and the signal
        // must have run equally often.
        QCOMPARE(qsizetype(ticked.count()), qsizetype(seen.size()));
        ticker.stop();
        QVERIFY(!ticker.isTicking());
    }

    void tickerPausesWhileHiddenOrMinimised()
    {
        QWidget window;
        auto *surface = new QWidget(&window);
        std::vector<std::chrono::microseconds> seen;
        FrameTicker ticker([&](std::chrono::microseconds e) { seen.push_back(e); });
        // The child is watched, yet hiding or minimising its window must pause the ticker too.
        ticker.watch(surface);
        ticker.start();
        QVERIFY(ticker.isActive());
        QVERIFY(!ticker.isTicking());  // never shown yet
        window.show();
        QVERIFY(ticker.isTicking());
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 2, 5000);

        window.hide();
        QVERIFY(!ticker.isTicking());
        window.show();
        QVERIFY(ticker.isTicking());

        window.setWindowState(Qt::WindowMinimized);
        // The window system may report a minimise later, so this is waited for, while hide and
        // show must take effect within the call.
        QTRY_VERIFY_WITH_TIMEOUT(!ticker.isTicking(), 5000);
        const auto before = seen.size();
        const auto last = seen.back();
        QSignalSpy ticked(&ticker, &FrameTicker::ticked);
        // This wait also makes the pause that is measured below.
        QVERIFY(!ticked.wait(60));  // no frame while minimised
        QCOMPARE(seen.size(), before);
        window.setWindowState(Qt::WindowNoState);
        QTRY_VERIFY_WITH_TIMEOUT(ticker.isTicking(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() > before, 5000);
        // The pause is counted, not skipped: the model turns it into one short step.
        QVERIFY(seen[before] - last >= 60ms);

        surface->hide();
        QVERIFY(!ticker.isTicking());
    }
};

QTEST_MAIN(TestAnimation)
#include "test_animation.moc"
