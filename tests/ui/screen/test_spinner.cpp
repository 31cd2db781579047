#include "frame_ticker.h"
#include "spinner.h"

#include <QImage>
#include <QTest>

using namespace velto;
using namespace std::chrono_literals;

class TestSpinner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void turnsOnTheTickersFrames();
};

void TestSpinner::turnsOnTheTickersFrames()
{
    // The ticker is never started: the test hands out its frames.
    FrameTicker ticker;
    Spinner spinner(Qt::black, 4);
    spinner.resize(40, 40);
    spinner.follow(&ticker);
    spinner.show();
    const QImage first = spinner.grab().toImage();

    Q_EMIT ticker.ticked(3s);  // the first frame since shown
    QCOMPARE(spinner.grab().toImage(), first);
    Q_EMIT ticker.ticked(3s + 350ms);
    const QImage turned = spinner.grab().toImage();
    QVERIFY(turned != first);

    // Hidden, frames pass it by; shown again, it starts over.
    spinner.hide();
    Q_EMIT ticker.ticked(4s);
    spinner.show();
    QCOMPARE(spinner.grab().toImage(), first);
    Q_EMIT ticker.ticked(5s);
    Q_EMIT ticker.ticked(5s + 350ms);
    QCOMPARE(spinner.grab().toImage(), turned);
}

QTEST_MAIN(TestSpinner)
#include "test_spinner.moc"
