/*
 * Checks how a tunnel state or an account status turns into the texts and colours of the status
 * line, the notice and the card. Each case calls one function, statusLineFor, noticeFor or
 * statusCardFor, and compares the fields of the value it returns, so no widget is involved. The
 * notice and card cases are table-driven: Qt Test runs the _data slot first, then calls the slot
 * of the same name once per row. Expected wording comes from the shared strings constants, while
 * most expected colours are spelled out as literals.
 */
#include "colour.h"
#include "status_display.h"
#include "texts.h"
#include "theme.h"

#include <QTest>

using namespace velto;

namespace {

// Sets just the fields the notice rows vary; the rest of StatusInfo keeps its defaults. The texts
// are positional, so a row that wants only an admin note passes {} for the two before it.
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

// fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor would ignore. The
// literals are 0xAARRGGBB, so an opaque colour has to start with FF.
QColor rgb(QRgb c) { return QColor::fromRgba(c); }

} // namespace

class TestStatusDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusLine();
    void notice_data();
    void notice();
    void card_data();
    void card();
};

void TestStatusDisplay::statusLine()
{
    // Disconnected and connecting share this colour, so only their texts tell them apart.
    const QColor white70 = withAlpha(theme::white, 0.70);
    QCOMPARE(statusLineFor(VpnState::Disconnected).text, strings::lineDisconnected);
    QCOMPARE(statusLineFor(VpnState::Disconnected).color, white70);
    QCOMPARE(statusLineFor(VpnState::Connecting).text, strings::lineConnecting);
    QCOMPARE(statusLineFor(VpnState::Connecting).color, white70);
    QCOMPARE(statusLineFor(VpnState::Connected).text, strings::lineConnected);
    QCOMPARE(statusLineFor(VpnState::Connected).color, rgb(0xFFFFB347));
    QCOMPARE(statusLineFor(VpnState::Error).text, strings::lineError);
    QCOMPARE(statusLineFor(VpnState::Error).color, rgb(0xFFFF5252));
}

void TestStatusDisplay::notice_data()
{
    // QFETCH finds a column by this name and type, so both must match the variables in notice().
    // Each row has to stream its values in the order declared here.
    QTest::addColumn<std::optional<StatusInfo>>("status");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QColor>("color");  // the line's colour; fill and border derive from it
    QTest::addColumn<QString>("adminLine");

    const QColor amber = rgb(0xFFFBBF24), rose = rgb(0xFFFB7185), white = rgb(0xFFFFFFFF);
    const QString note = QStringLiteral("یادداشت");
    // When shown is false the remaining values are mere fillers: notice() returns before it
    // compares them.
    QTest::newRow("no status") << std::optional<StatusInfo>() << false << QString() << QColor() << QString();
    QTest::newRow("active, no announcement")
        << std::optional(info(QStringLiteral("active"))) << false << QString() << QColor() << QString();
    // Both notes are set here on purpose, so the empty last column proves that an active account
    // shows neither.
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
    // An unrecognised state has no label, so the prefix is dropped too and the line ends in the
    // blank.
    QTest::newRow("unknown word: symbol and a blank only")
        << std::optional(info(QStringLiteral("unknown"))) << true << strings::symbolOther + QLatin1Char(' ')
        << rose << QString();
    // The admin note gets a line of its own and leaves the state label in the first line.
    QTest::newRow("expired with an admin note")
        << std::optional(info(QStringLiteral("expired"), {}, {}, note)) << true
        << strings::symbolExpired + QLatin1Char(' ') + strings::accountStatePrefix + strings::labelExpired
        << rose << strings::adminNotePrefix + note;
    // A user note replaces both prefix and label. The announcement is set as well, to show that it
    // counts only for an active account.
    QTest::newRow("banned: the user note wins")
        << std::optional(info(QStringLiteral("banned"), QStringLiteral("ignored"), note)) << true
        << strings::symbolBanned + QLatin1Char(' ') + note << rose << QString();
    // Shares its symbol with unknown words, but unlike them it has a label.
    QTest::newRow("disabled")
        << std::optional(info(QStringLiteral("disabled"))) << true
        << strings::symbolOther + QLatin1Char(' ') + strings::accountStatePrefix + strings::labelDisabled
        << rose << QString();
    // "Active" is not "active": it is treated as an unknown word, and so its announcement is not
    // shown either.
    QTest::newRow("letter case counts")
        << std::optional(info(QStringLiteral("Active"), QStringLiteral("hello"))) << true
        << strings::symbolOther + QLatin1Char(' ') << rose << QString();
}

void TestStatusDisplay::notice()
{
    QFETCH(std::optional<StatusInfo>, status);
    QFETCH(bool, shown);
    QFETCH(QString, firstLine);
    QFETCH(QColor, color);
    QFETCH(QString, adminLine);

    const auto n = noticeFor(status);
    QCOMPARE(n.has_value(), shown);
    // A failed QCOMPARE has already left the slot, so here an empty notice is the expected result.
    // Going on would dereference an empty optional.
    if (!n)
        return;
    QCOMPARE(n->firstLine, firstLine);
    QCOMPARE(n->firstColor, color);
    QCOMPARE(n->adminLine, adminLine);
    // Dereferencing status is fine at this point, since the row without one returned above. An
    // active notice takes its tint from the theme's orange and not from its white text.
    if (status->state == QLatin1String("active")) {
        QCOMPARE(n->fill, withAlpha(theme::orange, 0.08));
        QCOMPARE(n->border, withAlpha(theme::orange, 0.35));
        QVERIFY(!n->firstBold);
        QCOMPARE(n->firstLineHeight, 1.6);
    } else {
        // Outside the active state the box is tinted with the line's own colour, so an amber line
        // gets an amber fill and border.
        QCOMPARE(n->fill, withAlpha(color.rgba(), 0.10));
        QCOMPARE(n->border, withAlpha(color.rgba(), 0.45));
        QVERIFY(n->firstBold);
    }
}

void TestStatusDisplay::card_data()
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
    // 2^30 would fit an int, but the 2 * gb used below is 2^31 and would not, hence the 64-bit
    // type.
    const qint64 gb = 1024LL * 1024 * 1024;
    // Wraps the result in an optional because that is the column's type. Every row therefore has a
    // status, which is why card() can demand c.available each time.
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
    // Zero days still gives a number; only a missing value gives notStarted.
    auto days = [](int d) { return strings::daysPrefix + QString::number(d) + strings::daysSuffix; };

    // 1536 bytes are 1.5 KB, shown as "2 KB": kilobytes are rounded to whole numbers. A device
    // limit of 0 leaves the devices text empty.
    QTest::newRow("active, no quota, no devices")
        << make(QStringLiteral("active"), 12, 1536, std::nullopt, 0, 0) << strings::labelActive << green
        << days(12) << strings::usedPrefix + QStringLiteral("2 KB") << -1.0 << QColor() << QString() << QString();
    // A quota of 0 counts as no quota, so the plain used text appears and nothing is divided by
    // zero.
    QTest::newRow("suspended chip is amber, days not started")
        << make(QStringLiteral("suspended"), std::nullopt, 0, 0, 3, 0) << strings::labelSuspended << amber
        << notStarted << strings::usedPrefix + QStringLiteral("0 B") << -1.0 << QColor() << QString()
        << strings::devicesPrefix + QStringLiteral("0 / 3");
    // The same state is amber in the notice but rose on the card's chip.
    QTest::newRow("quota chip is rose, days 0")
        << make(QStringLiteral("quota"), 0, gb, gb, 2, 1) << strings::labelQuota << rose << days(0) << QString()
        << 1.0 << rose << ltr(QStringLiteral("1.0 GB")) + strings::usedOf + ltr(QStringLiteral("1.0 GB"))
        << strings::devicesPrefix + QStringLiteral("1 / 2");
    // The card shows the raw word, whereas the notice leaves it out.
    QTest::newRow("unknown word shown as is")
        << make(QStringLiteral("unknown"), 5, 0, std::nullopt, 0, 0) << QStringLiteral("unknown") << rose
        << days(5) << strings::usedPrefix + QStringLiteral("0 B") << -1.0 << QColor() << QString() << QString();
    // 2 GB of 1 GB would be a fraction of 2.0; the bar is capped at 1.0 while the text keeps the
    // real amounts.
    QTest::newRow("used beyond quota: full rose bar")
        << make(QStringLiteral("active"), 1, 2 * gb, gb, 0, 0) << strings::labelActive << green << days(1)
        << QString() << 1.0 << rose << ltr(QStringLiteral("2.0 GB")) + strings::usedOf + ltr(QStringLiteral("1.0 GB"))
        << QString();
    // 9 / 10 lies exactly on the limit, which still belongs to orange.
    QTest::newRow("exactly 0.9 is orange")
        << make(QStringLiteral("active"), 1, 9, 10, 0, 0) << strings::labelActive << green << days(1)
        << QString() << 0.9 << orange << ltr(QStringLiteral("9 B")) + strings::usedOf + ltr(QStringLiteral("10 B"))
        << QString();
    // 900001 / 1000000 is 0.900001, just over the limit. In the text, 900001 / 1024 is 878.9 and
    // 1000000 / 1024 is 976.6, rounded to 879 and 977.
    QTest::newRow("just above 0.9 is rose")
        << make(QStringLiteral("active"), 1, 900'001, 1'000'000, 0, 0) << strings::labelActive << green
        << days(1) << QString() << 0.900001 << rose
        << ltr(QStringLiteral("879 KB")) + strings::usedOf + ltr(QStringLiteral("977 KB")) << QString();
    QTest::newRow("negative quota: no bar")
        << make(QStringLiteral("banned"), 1, 10, -5, 0, 0) << strings::labelBanned << rose << days(1)
        << strings::usedPrefix + QStringLiteral("10 B") << -1.0 << QColor() << QString() << QString();
}

void TestStatusDisplay::card()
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

    const StatusCardContent c = statusCardFor(status);
    QVERIFY(c.available);
    QCOMPARE(c.chipLabel, chip);
    QCOMPARE(c.chipColor, chipColor);
    QCOMPARE(c.days, days);
    QCOMPARE(c.usedText, used);
    // Turns the -1 marker back into "no bar"; a fraction of 0 would still count as a bar.
    QCOMPARE(c.barFraction.has_value(), bar >= 0);
    if (c.barFraction) {
        // QCOMPARE allows doubles a tiny relative error, far smaller than the gap between 0.9 and
        // 0.900001.
        QCOMPARE(*c.barFraction, bar);
        QCOMPARE(c.barColor, barColor);
        QCOMPARE(c.barText, barText);
    }
    QCOMPARE(c.devices, devices);
}

QTEST_MAIN(TestStatusDisplay)
#include "test_status_display.moc"
