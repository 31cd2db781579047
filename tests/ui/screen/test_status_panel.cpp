#include "status_panel.h"
#include "texts.h"
#include "theme.h"

#include <QTest>

using namespace velto;
using namespace std::chrono;

namespace {

StatusInfo info(const QString &state, const QString &announce = {}, const QString &userNote = {},
                const QString &adminNote = {})
{
    StatusInfo s;
    s.state = state;
    s.announce = announce;
    s.userNote = userNote;
    s.adminNote = adminNote;
    return s;
}

QColor rgb(QRgb c) { return QColor::fromRgba(c); }

} // namespace

class TestStatusPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fmt_data();
    void fmt();
    void fb_data();
    void fb();
    void statusLine();
    void notice_data();
    void notice();
    void card_data();
    void card();
    void flow();
    void fadeRestartsOnlyOnNewText();
};

void TestStatusPanel::fmt_data()
{
    QTest::addColumn<qint64>("us");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
    QTest::newRow("61.9 s") << qint64(61'900'000) << QStringLiteral("01:01");
    QTest::newRow("3599 s") << qint64(3'599'000'000) << QStringLiteral("59:59");
    QTest::newRow("one hour") << qint64(3'600'000'000) << QStringLiteral("01:00:00");
    QTest::newRow("3h 4m 5s") << qint64((3 * 3600 + 4 * 60 + 5) * 1'000'000LL) << QStringLiteral("03:04:05");
    QTest::newRow("100 hours") << qint64(100 * 3'600'000'000LL) << QStringLiteral("100:00:00");
    QTest::newRow("just under a minute") << qint64(59'999'999) << QStringLiteral("00:59");
    // A clock set back must not show a negative timer.
    QTest::newRow("negative") << qint64(-5'000'000) << QStringLiteral("00:00");
}

void TestStatusPanel::fmt()
{
    QFETCH(qint64, us);
    QFETCH(QString, text);
    QCOMPARE(StatusPanel::fmt(microseconds(us)), text);
}

void TestStatusPanel::fb_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    const qint64 k = 1024;
    QTest::newRow("0") << qint64(0) << QStringLiteral("0 B");
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
    QTest::newRow("1024") << k << QStringLiteral("1 KB");
    QTest::newRow("1536 rounds up") << qint64(1536) << QStringLiteral("2 KB");
    QTest::newRow("1 MB") << k * k << QStringLiteral("1.0 MB");
    QTest::newRow("1.25 MB tie goes up") << qint64(1'310'720) << QStringLiteral("1.3 MB");
    QTest::newRow("2.25 MB tie goes up") << qint64(2'359'296) << QStringLiteral("2.3 MB");
    QTest::newRow("just under 1.25 MB") << qint64(1'310'719) << QStringLiteral("1.2 MB");
    QTest::newRow("1.5 GB") << k * k * k * 3 / 2 << QStringLiteral("1.5 GB");
    QTest::newRow("5120 TB, no larger unit") << 5 * k * k * k * k * k << QStringLiteral("5120.0 TB");
    QTest::newRow("1 MB less a byte stays KB") << k * k - 1 << QStringLiteral("1024 KB");
    QTest::newRow("9.96 GB carries") << qint64(10'694'254'592) << QStringLiteral("10.0 GB");
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << QStringLiteral("8388608.0 TB");
}

void TestStatusPanel::fb()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(StatusPanel::fb(bytes), text);
}

void TestStatusPanel::statusLine()
{
    const QColor white70 = withAlpha(theme::white, 0.70);
    QCOMPARE(StatusPanel::status(VpnState::Disconnected).text, strings::lineDisconnected);
    QCOMPARE(StatusPanel::status(VpnState::Disconnected).color, white70);
    QCOMPARE(StatusPanel::status(VpnState::Connecting).text, strings::lineConnecting);
    QCOMPARE(StatusPanel::status(VpnState::Connecting).color, white70);
    QCOMPARE(StatusPanel::status(VpnState::Connected).text, strings::lineConnected);
    QCOMPARE(StatusPanel::status(VpnState::Connected).color, rgb(0xFFFFB347));
    QCOMPARE(StatusPanel::status(VpnState::Error).text, strings::lineError);
    QCOMPARE(StatusPanel::status(VpnState::Error).color, rgb(0xFFFF5252));
}

void TestStatusPanel::notice_data()
{
    QTest::addColumn<std::optional<StatusInfo>>("status");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QColor>("color");  // the line's colour; fill and border derive from it
    QTest::addColumn<QString>("adminLine");

    const QColor amber = rgb(0xFFFBBF24), rose = rgb(0xFFFB7185), white = rgb(0xFFFFFFFF);
    const QString note = QStringLiteral("یادداشت");
    QTest::newRow("no status") << std::optional<StatusInfo>() << false << QString() << QColor() << QString();
    QTest::newRow("active, no announcement")
        << std::optional(info(QStringLiteral("active"))) << false << QString() << QColor() << QString();
    QTest::newRow("active with announcement hides the notes")
        << std::optional(info(QStringLiteral("active"), QStringLiteral("hello"), note, note)) << true
        << strings::announcePrefix + QStringLiteral("hello") << white << QString();
    QTest::newRow("suspended, empty notes")
        << std::optional(info(QStringLiteral("suspended"))) << true
        << strings::symbolSuspended + QLatin1Char(' ') + strings::accountStatePrefix + strings::labelSuspended
        << amber << QString();
    QTest::newRow("quota is amber")
        << std::optional(info(QStringLiteral("quota"))) << true
        << strings::symbolQuota + QLatin1Char(' ') + strings::accountStatePrefix + strings::labelQuota
        << amber << QString();
    QTest::newRow("unknown word: symbol and a blank only")
        << std::optional(info(QStringLiteral("unknown"))) << true << strings::symbolOther + QLatin1Char(' ')
        << rose << QString();
    QTest::newRow("expired with an admin note")
        << std::optional(info(QStringLiteral("expired"), {}, {}, note)) << true
        << strings::symbolExpired + QLatin1Char(' ') + strings::accountStatePrefix + strings::labelExpired
        << rose << strings::adminNotePrefix + note;
    QTest::newRow("banned: the user note wins")
        << std::optional(info(QStringLiteral("banned"), QStringLiteral("ignored"), note)) << true
        << strings::symbolBanned + QLatin1Char(' ') + note << rose << QString();
    QTest::newRow("disabled")
        << std::optional(info(QStringLiteral("disabled"))) << true
        << strings::symbolOther + QLatin1Char(' ') + strings::accountStatePrefix + strings::labelDisabled
        << rose << QString();
    QTest::newRow("letter case counts")
        << std::optional(info(QStringLiteral("Active"), QStringLiteral("hello"))) << true
        << strings::symbolOther + QLatin1Char(' ') << rose << QString();
}

void TestStatusPanel::notice()
{
    QFETCH(std::optional<StatusInfo>, status);
    QFETCH(bool, shown);
    QFETCH(QString, firstLine);
    QFETCH(QColor, color);
    QFETCH(QString, adminLine);

    const auto n = StatusPanel::notice(status);
    QCOMPARE(n.has_value(), shown);
    if (!n)
        return;
    QCOMPARE(n->firstLine, firstLine);
    QCOMPARE(n->firstColor, color);
    QCOMPARE(n->adminLine, adminLine);
    if (status->state == QLatin1String("active")) {
        QCOMPARE(n->fill, withAlpha(theme::orange, 0.08));
        QCOMPARE(n->border, withAlpha(theme::orange, 0.35));
        QVERIFY(!n->firstBold);
        QCOMPARE(n->firstLineHeight, 1.6);
    } else {
        QCOMPARE(n->fill, withAlpha(color.rgba(), 0.10));
        QCOMPARE(n->border, withAlpha(color.rgba(), 0.45));
        QVERIFY(n->firstBold);
    }
}

void TestStatusPanel::card_data()
{
    QTest::addColumn<std::optional<StatusInfo>>("status");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QColor>("chipColor");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("used");         // empty when a bar is shown
    QTest::addColumn<double>("bar");           // -1: no bar
    QTest::addColumn<QColor>("barColor");
    QTest::addColumn<QString>("barText");
    QTest::addColumn<QString>("devices");

    const QColor green = rgb(0xFF4ADE80), amber = rgb(0xFFFBBF24), rose = rgb(0xFFFB7185),
                 orange = rgb(0xFFFF7A1A);
    const qint64 gb = 1024LL * 1024 * 1024;
    auto make = [](const QString &state, std::optional<qint64> days, qint64 used,
                   std::optional<qint64> quota, qint64 maxIps, qint64 online) {
        StatusInfo s;
        s.state = state;
        s.daysLeft = days;
        s.used = used;
        s.quota = quota;
        s.maxIps = maxIps;
        s.devicesOnline = online;
        return std::optional(s);
    };
    const QString notStarted = strings::daysNotStarted;
    // Amounts sit in left-to-right isolates so that "x از y" reads in order.
    auto ltr = [](const QString &amount) { return QChar(0x2066) + amount + QChar(0x2069); };
    auto days = [](int d) { return strings::daysPrefix + QString::number(d) + strings::daysSuffix; };

    QTest::newRow("active, no quota, no devices")
        << make(QStringLiteral("active"), 12, 1536, std::nullopt, 0, 0) << strings::labelActive << green
        << days(12) << strings::usedPrefix + QStringLiteral("2 KB") << -1.0 << QColor() << QString() << QString();
    QTest::newRow("suspended chip is amber, days not started")
        << make(QStringLiteral("suspended"), std::nullopt, 0, 0, 3, 0) << strings::labelSuspended << amber
        << notStarted << strings::usedPrefix + QStringLiteral("0 B") << -1.0 << QColor() << QString()
        << strings::devicesPrefix + QStringLiteral("0 / 3");
    QTest::newRow("quota chip is rose, days 0")
        << make(QStringLiteral("quota"), 0, gb, gb, 2, 1) << strings::labelQuota << rose << days(0) << QString()
        << 1.0 << rose << ltr(QStringLiteral("1.0 GB")) + strings::usedOf + ltr(QStringLiteral("1.0 GB"))
        << strings::devicesPrefix + QStringLiteral("1 / 2");
    QTest::newRow("unknown word shown as is")
        << make(QStringLiteral("unknown"), 5, 0, std::nullopt, 0, 0) << QStringLiteral("unknown") << rose
        << days(5) << strings::usedPrefix + QStringLiteral("0 B") << -1.0 << QColor() << QString() << QString();
    QTest::newRow("used beyond quota: full rose bar")
        << make(QStringLiteral("active"), 1, 2 * gb, gb, 0, 0) << strings::labelActive << green << days(1)
        << QString() << 1.0 << rose << ltr(QStringLiteral("2.0 GB")) + strings::usedOf + ltr(QStringLiteral("1.0 GB"))
        << QString();
    QTest::newRow("exactly 0.9 is orange")
        << make(QStringLiteral("active"), 1, 9, 10, 0, 0) << strings::labelActive << green << days(1)
        << QString() << 0.9 << orange << ltr(QStringLiteral("9 B")) + strings::usedOf + ltr(QStringLiteral("10 B"))
        << QString();
    QTest::newRow("just above 0.9 is rose")
        << make(QStringLiteral("active"), 1, 900'001, 1'000'000, 0, 0) << strings::labelActive << green
        << days(1) << QString() << 0.900001 << rose
        << ltr(QStringLiteral("879 KB")) + strings::usedOf + ltr(QStringLiteral("977 KB")) << QString();
    QTest::newRow("negative quota: no bar")
        << make(QStringLiteral("banned"), 1, 10, -5, 0, 0) << strings::labelBanned << rose << days(1)
        << strings::usedPrefix + QStringLiteral("10 B") << -1.0 << QColor() << QString() << QString();
}

void TestStatusPanel::card()
{
    QFETCH(std::optional<StatusInfo>, status);
    QFETCH(QString, chip);
    QFETCH(QColor, chipColor);
    QFETCH(QString, days);
    QFETCH(QString, used);
    QFETCH(double, bar);
    QFETCH(QColor, barColor);
    QFETCH(QString, barText);
    QFETCH(QString, devices);

    const StatusCardContent c = StatusPanel::statusCard(status);
    QVERIFY(c.available);
    QCOMPARE(c.chipLabel, chip);
    QCOMPARE(c.chipColor, chipColor);
    QCOMPARE(c.days, days);
    QCOMPARE(c.usedText, used);
    QCOMPARE(c.barFraction.has_value(), bar >= 0);
    if (c.barFraction) {
        QCOMPARE(*c.barFraction, bar);
        QCOMPARE(c.barColor, barColor);
        QCOMPARE(c.barText, barText);
    }
    QCOMPARE(c.devices, devices);
}

void TestStatusPanel::flow()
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

void TestStatusPanel::fadeRestartsOnlyOnNewText()
{
    StatusPanel panel;
    panel.resize(400, 300);
    panel.setTunnel(VpnState::Connecting, {});
    QVERIFY(panel.fadeProgress() < 1.0);
    QTRY_COMPARE(panel.fadeProgress(), 1.0);

    // Same text, new message: no new fade.
    panel.setTunnel(VpnState::Connecting, QStringLiteral("m"));
    QCOMPARE(panel.fadeProgress(), 1.0);
    QCOMPARE(panel.messageText(), QStringLiteral("m"));
    QVERIFY(!panel.timerShown());

    panel.setTunnel(VpnState::Connected, QStringLiteral("3 x"));
    QVERIFY(panel.fadeProgress() < 1.0);
    QVERIFY(panel.timerShown());
    QCOMPARE(panel.statusText(), strings::lineConnected);

    // The notice and the card take room only when asked for.
    panel.setAccount(false, std::nullopt);
    QVERIFY(panel.cardRect().isNull());
    panel.setAccount(true, std::nullopt);
    QVERIFY(!panel.cardRect().isNull());
    QVERIFY(panel.noticeRect().isNull());
    QVERIFY(panel.cardRect().top() > panel.timerRect().bottom());
}

QTEST_MAIN(TestStatusPanel)
#include "test_status_panel.moc"
