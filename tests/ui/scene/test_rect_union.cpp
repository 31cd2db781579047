#include "rect_union.h"

#include <QRandomGenerator>
#include <QRegion>
#include <QTest>

#include <vector>

using namespace velto;

namespace {

QRegion joinedOneByOne(const std::vector<QRect> &rects)
{
    QRegion region;
    for (const QRect &r : rects)
        region += r;
    return region;
}

} // namespace

class TestRectUnion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The sweep's region is Qt's own union, rectangle for rectangle: a region handed bands that
    // overlap, touch side by side or repeat the band above misbehaves in later operations.
    void sameRegionAsQtsUnion_data()
    {
        QTest::addColumn<std::vector<QRect>>("rects");
        QTest::newRow("none") << std::vector<QRect>{};
        QTest::newRow("only empty") << std::vector<QRect>{QRect(), QRect(5, 5, 0, 3)};
        QTest::newRow("one") << std::vector<QRect>{QRect(3, 4, 5, 6)};
        QTest::newRow("the same twice") << std::vector<QRect>{QRect(3, 4, 5, 6), QRect(3, 4, 5, 6)};
        QTest::newRow("side by side, touching") << std::vector<QRect>{QRect(0, 0, 4, 4), QRect(4, 0, 4, 4)};
        QTest::newRow("one above the other, touching")
            << std::vector<QRect>{QRect(0, 0, 4, 4), QRect(0, 4, 4, 4)};
        QTest::newRow("a gap between") << std::vector<QRect>{QRect(0, 0, 4, 4), QRect(0, 6, 4, 4),
                                                             QRect(9, 1, 2, 2)};
        QTest::newRow("a cross") << std::vector<QRect>{QRect(4, 0, 2, 10), QRect(0, 4, 10, 2)};
        QTest::newRow("inside another") << std::vector<QRect>{QRect(0, 0, 10, 10), QRect(2, 2, 3, 3)};
        QTest::newRow("negative places") << std::vector<QRect>{QRect(-8, -3, 5, 5), QRect(-4, -1, 6, 2)};

        // Stars' places: a hundred and more small squares over a screen, two a star, the pair
        // nearly on top of each other.
        QRandomGenerator random(7);
        for (int round = 0; round < 6; ++round) {
            std::vector<QRect> stars;
            const int size = round < 3 ? 1280 : 60;  // a sparse sky, then a crowded one
            for (int i = 0; i < 115; ++i) {
                const QRect at(random.bounded(size), random.bounded(size * 9 / 16), 3 + random.bounded(4),
                               3 + random.bounded(4));
                stars.push_back(at);
                stars.push_back(at.translated(random.bounded(-1, 2), random.bounded(-1, 2)));
            }
            QTest::newRow(qPrintable(QStringLiteral("random sky %1").arg(round))) << stars;
        }
    }

    void sameRegionAsQtsUnion()
    {
        QFETCH(std::vector<QRect>, rects);
        const QRegion swept = unionOfRects(rects);
        const QRegion joined = joinedOneByOne(rects);
        QVERIFY((swept ^ joined).isEmpty());
        QCOMPARE(std::vector<QRect>(swept.begin(), swept.end()), std::vector<QRect>(joined.begin(), joined.end()));
        QCOMPARE(swept.boundingRect(), joined.boundingRect());
        // It works on as a region: a cut through it and a union with it.
        const QRect cut(2, 2, 40, 30);
        QVERIFY(((swept - cut) ^ (joined - cut)).isEmpty());
        QVERIFY(((swept | cut) ^ (joined | cut)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRectUnion)
#include "test_rect_union.moc"
