#include "flow_layout.h"

#include <QTest>

using namespace velto;

class TestFlowLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flow();
};

void TestFlowLayout::flow()
{
    // Three items fit on one line: 3 x 50 + 2 x 16.
    Flow f = flowItems({{50, 10}, {50, 20}, {50, 10}}, 182, 16, 10);
    QCOMPARE(f.size, QSizeF(182, 20));
    QCOMPARE(f.positions[0], QPointF(0, 5));  // centred in its line
    QCOMPARE(f.positions[1], QPointF(66, 0));
    QCOMPARE(f.positions[2], QPointF(132, 5));

    // One pixel less moves the third item to a second line, 10 below.
    f = flowItems({{50, 10}, {50, 20}, {50, 10}}, 181, 16, 10);
    QCOMPARE(f.size, QSizeF(116, 40));
    QCOMPARE(f.positions[2], QPointF(0, 30));

    // An item wider than the line still gets a line of its own.
    f = flowItems({{300, 10}, {20, 10}}, 100, 16, 10);
    QCOMPARE(f.positions[1], QPointF(0, 20));
    QCOMPARE(f.size.width(), 300.0);
}

QTEST_MAIN(TestFlowLayout)
#include "test_flow_layout.moc"
