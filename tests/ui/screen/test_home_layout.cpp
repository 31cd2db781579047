/*
 * Checks the figures that homeGeometry derives from an area's size. The rows together let each of
 * the three limits on the square's side decide it, and geometry() compares the whole result once
 * per row.
 */
#include "home_layout.h"

#include <QTest>

using namespace velto;

class TestHomeLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void geometry_data();
    void geometry();
};

void TestHomeLayout::geometry_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<double>("side");
    // The centre sits at half the width and 0.46 of the height: 0.46 x 600 = 276.
    QTest::addColumn<QPointF>("center");
    // The square around the centre: 400 - 228 / 2 = 286 and 276 - 114 = 162.
    QTest::addColumn<QRectF>("orbBox");
    // 0.36 of the side, as in 0.36 x 228 = 82.08; the icon takes 0.27 of it.
    QTest::addColumn<double>("orbRadius");
    QTest::addColumn<double>("iconSize");
    // 28 below the box: 390 + 28 = 418.
    QTest::addColumn<double>("statusTop");

    // 0.38 x H rules; every figure of the layout checked at once.
    QTest::newRow("800x600") << QSizeF(800, 600) << 228.0 << QPointF(400, 276)
                             << QRectF(QPointF(286, 162), QPointF(514, 390)) << 82.08 << 61.56 << 418.0;
    // The cap of 260.
    QTest::newRow("1920x1080") << QSizeF(1920, 1080) << 260.0 << QPointF(960, 496.8)
                               << QRectF(830, 366.8, 260, 260) << 93.6 << 70.2 << 654.8;
    // Wide and short: 0.38 x H is the smallest.
    QTest::newRow("1600x500") << QSizeF(1600, 500) << 190.0 << QPointF(800, 230)
                              << QRectF(705, 135, 190, 190) << 68.4 << 51.3 << 353.0;
    // Narrow and tall: 0.7 x W is the smallest.
    QTest::newRow("300x1000") << QSizeF(300, 1000) << 210.0 << QPointF(150, 460)
                              << QRectF(45, 355, 210, 210) << 75.6 << 56.7 << 593.0;
}

void TestHomeLayout::geometry()
{
    QFETCH(QSizeF, area);
    QFETCH(double, side);
    QFETCH(QPointF, center);
    QFETCH(QRectF, orbBox);
    QFETCH(double, orbRadius);
    QFETCH(double, iconSize);
    QFETCH(double, statusTop);

    const HomeGeometry g = homeGeometry(area);
    // QCOMPARE allows doubles a small relative error, so the computed products need not match the
    // literals bit for bit.
    QCOMPARE(g.side, side);
    QCOMPARE(g.center, center);
    QCOMPARE(g.orbBox, orbBox);
    QCOMPARE(g.orbRadius, orbRadius);
    QCOMPARE(g.iconSize, iconSize);
    QCOMPARE(g.statusTop, statusTop);
    QCOMPARE(g.statusLeft, 24.0);
    QCOMPARE(g.statusRight, area.width() - 24);
}

QTEST_APPLESS_MAIN(TestHomeLayout)
#include "test_home_layout.moc"
