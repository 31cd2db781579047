// Reading order: each kind of line the screen shows is laid out and drawn, and the test looks
// where the glyphs of its parts land. A Persian reader starts at the right.

#include "messages.h"
#include "status_display.h"
#include "text_block.h"
#include "texts.h"
#include "ui_font.h"
#include "velto_app.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace velto;

namespace {

// The fixed fields let one status feed several rows: the expired state gives a notice, the admin
// note holds a number amid Persian words, and 0 of 3 devices fills the devices text.
StatusInfo account(std::optional<qint64> days, qint64 used, std::optional<qint64> quota)
{
    StatusInfo s;
    s.state = QStringLiteral("expired");
    s.daysLeft = days;
    s.used = used;
    s.quota = quota;
    s.maxIps = 3;
    s.devicesOnline = 0;
    s.adminNote = QStringLiteral("تمدید تا 12 روز دیگر");
    return s;
}

// Whether any pixel inside `r` is inked.
bool inked(const QImage &image, const QRectF &r)
{
    // Rounds outwards to whole pixels so that ink on a fractional edge is not missed, then clips
    // so that pixel() stays within the image. An empty result skips the loops and counts as not
    // inked.
    const QRect px = r.toAlignedRect().intersected(image.rect());
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                return true;
    return false;
}

} // namespace

// Compares the x edges of two parts of a line instead of a stored picture, so a row states an
// order and not exact positions.
class TestTextBlock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the other slots and skips them if it fails. Glyph bounds
    // depend on the fonts, so they must be loaded before any layout.
    void initTestCase() { QVERIFY(VeltoApp::loadFonts()); }
    void readingOrder_data();
    void readingOrder();
    void leftToRightTextUnchanged();
};

void TestTextBlock::readingOrder_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("first");   // read first: must land wholly right of `second`
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("ltrLeft");  // inside a left-to-right part: must land left of `ltrRight`
    QTest::addColumn<QString>("ltrRight");

    // 14710000000 / 2^30 is about 13.7 and 53687091200 is exactly 50 * 2^30, which gives the
    // "13.7" and "50.0" looked for below.
    const StatusInfo withQuota = account(23, 14'710'000'000LL, 53'687'091'200LL);
    // With a quota the card fills barText and leaves usedText empty, so the used row needs a
    // status without one.
    const StatusInfo noQuota = account(23, 0, std::nullopt);
    const StatusCardContent card = statusCardFor(withQuota);
    const StatusCardContent plain = statusCardFor(noQuota);
    // The dereference relies on account() using the expired state. An active state without an
    // announcement would give no notice.
    const Notice notice = *noticeFor(withQuota);

    QTest::newRow("connecting: the ellipsis ends the line")
        << statusLineFor(VpnState::Connecting).text << QStringLiteral("در") << QStringLiteral("…")
        << QString() << QString();
    QTest::newRow("servers: the number before the word")
        << QStringLiteral("3") + messages::serversSuffix << QStringLiteral("3") << QStringLiteral("سرور")
        << QString() << QString();
    // The whole name sits at the right, where reading starts, yet within it "sing" stays left of
    // "box".
    QTest::newRow("a Latin name opens a Persian sentence")
        << messages::coreMissing << QStringLiteral("sing") << QStringLiteral("نیست")
        << QStringLiteral("sing") << QStringLiteral("box");
    QTest::newRow("link error: the address reads left to right inside")
        << messages::linkPathInvalid << QStringLiteral("باید") << QStringLiteral("TOKEN")
        << QStringLiteral("…") << QStringLiteral("TOKEN");
    QTest::newRow("link error: the bracket closes after the address")
        << messages::linkPathInvalid << QStringLiteral("TOKEN") << QStringLiteral("باشد")
        << QString() << QString();
    // A full stop has no direction of its own; laid out left to right it would end up at the right
    // edge.
    QTest::newRow("sign-out body: the full stop ends the line")
        << strings::signOutBody << QStringLiteral("لینک") << QStringLiteral(".") << QString() << QString();
    QTest::newRow("days: the number before the word")
        << card.days << QStringLiteral("23") << QStringLiteral("روز") << QStringLiteral("2") << QStringLiteral("3");
    QTest::newRow("days: the symbol first")
        << card.days << QStringLiteral("⏳") << QStringLiteral("23") << QString() << QString();
    QTest::newRow("used: the label before the amount")
        << plain.usedText << QStringLiteral("مصرف") << QStringLiteral("0 B")
        << QStringLiteral("0") << QStringLiteral("B");
    // Each amount is a left-to-right island: "13.7" is left of "GB", while the amount as a whole
    // is right of the word after it.
    QTest::newRow("traffic: used, then of, then the quota")
        << card.barText << QStringLiteral("13.7") << QStringLiteral("از")
        << QStringLiteral("13.7") << QStringLiteral("GB");
    QTest::newRow("traffic: the quota last")
        << card.barText << QStringLiteral("از") << QStringLiteral("50.0") << QString() << QString();
    // Here the line runs left to right, so `first` names the part that lands on the right, not the
    // one read first.
    QTest::newRow("devices: no Persian, so left to right")
        << card.devices << QStringLiteral("3") << QStringLiteral("🖥")
        << QStringLiteral("0") << QStringLiteral("3");
    QTest::newRow("notice: the symbol first")
        << notice.firstLine << QStringLiteral("⌛") << QStringLiteral("منقضی") << QString() << QString();
    QTest::newRow("admin note: a number inside the note")
        << notice.adminLine << QStringLiteral("تا") << QStringLiteral("12") << QStringLiteral("1") << QStringLiteral("2");
    QTest::newRow("update title: the version last")
        << strings::updateTitlePrefix + QStringLiteral("1.4.2") << QStringLiteral("نسخه")
        << QStringLiteral("1.4.2") << QStringLiteral("1") << QStringLiteral("2");
}

void TestTextBlock::readingOrder()
{
    QFETCH(QString, line);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, ltrLeft);
    QFETCH(QString, ltrRight);

    TextBlock block(line, uiFont(14), Qt::white, Qt::AlignLeft);
    const QSizeF size = block.layout(1000);
    QCOMPARE(size.height() > 0, true);
    // toSize() rounds to the nearest pixel and may round down, so the spare pixels keep the last
    // edge inside. The format needs an alpha channel because inked() tests alpha.
    QImage image(size.toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which inked() could take for glyphs.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved or read.
        QPainter p(&image);
        block.draw(p, QPointF(0, 0));
    }
    // Set the variable to an existing folder to get one PNG per row. Saving comes before the
    // checks, so a failing row leaves its picture too.
    if (qEnvironmentVariableIsSet("VELTO_TEXT_SHOTS"))
        image.save(qEnvironmentVariable("VELTO_TEXT_SHOTS") + QLatin1Char('/')
                   + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                   + QStringLiteral(".png"));

    auto at = [&](const QString &part) {
        const QRectF r = block.glyphBounds(part);
        // QVERIFY2 returns without a value, which a lambda returning QRectF cannot do, hence the
        // inner one. A failure is recorded, but it leaves only that inner lambda and the slot
        // carries on.
        [&] { QVERIFY2(!r.isEmpty() && inked(image, r), qPrintable(part)); }();
        return r;
    };
    const QRectF a = at(first);
    const QRectF b = at(second);
    // Wholly to the right: a part split around the other would overlap it.
    QVERIFY2(a.left() >= b.right() - 1,
             qPrintable(QStringLiteral("%1 from %2, %3 to %4").arg(first).arg(a.left()).arg(second).arg(b.right())));
    // The comparison is reversed here, since these two parts read left to right; the one pixel of
    // slack is the same. Rows with an empty ltrLeft have no such part.
    if (!ltrLeft.isEmpty()) {
        const QRectF l = at(ltrLeft);
        const QRectF r = at(ltrRight);
        QVERIFY2(l.right() <= r.left() + 1, qPrintable(ltrLeft + QLatin1Char('|') + ltrRight));
    }
}

void TestTextBlock::leftToRightTextUnchanged()
{
    // English and number-only texts keep their order and their characters.
    for (const QString &text : {QStringLiteral("Exception: boom"), QStringLiteral("01:02:03"),
                                QStringLiteral("🖥 0 / 3"), QStringLiteral("https://example.com/s/TOKEN")}) {
        QCOMPARE(readingDirection(text), Qt::LeftToRight);
        // Equality also proves that no invisible direction marks were added.
        QCOMPARE(readingText(text), text);
    }
    // The opposite case, so that an answer of left to right for everything would fail.
    QCOMPARE(readingDirection(strings::lineConnected), Qt::RightToLeft);
}

// Fonts and text layout need a GUI application object, which this macro creates before it runs the
// tests.
QTEST_MAIN(TestTextBlock)
#include "test_text_block.moc"
