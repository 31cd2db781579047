/*
 * Checks the texts that formatElapsed and formatBytes give at unit changes, rounding ties and
 * extreme counts. Qt Test calls each _data slot first to build a table, then runs the slot of the
 * same name once per row, which fetches its columns by name.
 */
#include "display_format.h"

#include <QTest>

#include <limits>

using namespace velto;
using namespace std::chrono;

class TestDisplayFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fmt_data();
    void fmt();
    void fb_data();
    void fb();
};

void TestDisplayFormat::fmt_data()
{
    QTest::addColumn<qint64>("us");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
    // Part seconds are dropped, not rounded: 61.9 s shows as 61 s.
    QTest::newRow("61.9 s") << qint64(61'900'000) << QStringLiteral("01:01");
    QTest::newRow("3599 s") << qint64(3'599'000'000) << QStringLiteral("59:59");
    QTest::newRow("one hour") << qint64(3'600'000'000) << QStringLiteral("01:00:00");
    QTest::newRow("3h 4m 5s") << qint64((3 * 3600 + 4 * 60 + 5) * 1'000'000LL) << QStringLiteral("03:04:05");
    // Hours grow past two digits instead of wrapping into days.
    QTest::newRow("100 hours") << qint64(100 * 3'600'000'000LL) << QStringLiteral("100:00:00");
    QTest::newRow("just under a minute") << qint64(59'999'999) << QStringLiteral("00:59");
    // A clock set back must not show a negative timer.
    QTest::newRow("negative") << qint64(-5'000'000) << QStringLiteral("00:00");
}

void TestDisplayFormat::fmt()
{
    QFETCH(qint64, us);
    QFETCH(QString, text);
    QCOMPARE(formatElapsed(microseconds(us)), text);
}

void TestDisplayFormat::fb_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // A qint64 keeps the products below in 64 bits and gives the rows the column's exact type,
    // which QTest checks.
    const qint64 k = 1024;
    QTest::newRow("0") << qint64(0) << QStringLiteral("0 B");
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
    QTest::newRow("1024") << k << QStringLiteral("1 KB");
    QTest::newRow("1536 rounds up") << qint64(1536) << QStringLiteral("2 KB");
    QTest::newRow("1 MB") << k * k << QStringLiteral("1.0 MB");
    // 1'310'720 bytes is exactly 1.25 MB; rounding half to even would print 1.2.
    QTest::newRow("1.25 MB tie goes up") << qint64(1'310'720) << QStringLiteral("1.3 MB");
    QTest::newRow("2.25 MB tie goes up") << qint64(2'359'296) << QStringLiteral("2.3 MB");
    QTest::newRow("just under 1.25 MB") << qint64(1'310'719) << QStringLiteral("1.2 MB");
    QTest::newRow("1.5 GB") << k * k * k * 3 / 2 << QStringLiteral("1.5 GB");
    QTest::newRow("5120 TB, no larger unit") << 5 * k * k * k * k * k << QStringLiteral("5120.0 TB");
    // The unit is chosen before rounding: 1'048'575 bytes is still below 1 MB, and its 1023.999 KB
    // then rounds to 1024.
    QTest::newRow("1 MB less a byte stays KB") << k * k - 1 << QStringLiteral("1024 KB");
    QTest::newRow("9.96 GB carries") << qint64(10'694'254'592) << QStringLiteral("10.0 GB");
    // This is 2^63 - 1, so adding half a unit in qint64 before dividing would overflow.
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << QStringLiteral("8388608.0 TB");
}

void TestDisplayFormat::fb()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatBytes(bytes), text);
}

QTEST_MAIN(TestDisplayFormat)
#include "test_display_format.moc"
