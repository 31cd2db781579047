/*
 * Checks that a picture cut down by trimTransparent() and painted by its own draw() leaves the
 * same pixels as the whole picture would, at several device pixel ratios. Whole and trimmed are
 * laid over two copies of one patterned backdrop, which are then compared exactly. A picture with
 * nothing in it has to give a null pixmap, and drawing that must change nothing.
 */
#include "trimmed_picture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

using namespace velto;

class TestTrimmedPicture : public QObject {
    Q_OBJECT
private slots:
    void drawsAsTheWholePicture_data();
    void drawsAsTheWholePicture();
    void nothingShownKeepsNothing();
};

namespace {

// A backdrop that differs from pixel to pixel, so that a picture landing one pixel off shows.
QImage canvas(QSize logical, qreal dpr)
{
    // toSize() rounds: 300 by 150 at 1.25 is 375 by 187.5 and becomes 375 by 188 pixels. The
    // test's picture is sized the same way, so the two match.
    QImage image((QSizeF(logical) * dpr).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37) & 255, (y * 11) & 255, ((x ^ y) * 5) & 255));
    return image;
}

} // namespace

void TestTrimmedPicture::drawsAsTheWholePicture_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QRectF>("box");  // what the picture shows, logical
    QTest::newRow("1, middle") << 1.0 << QRectF(123.4, 37.2, 80.3, 41.9);
    QTest::newRow("1, at the corner") << 1.0 << QRectF(0, 0, 30, 20);
    QTest::newRow("1, at the far edge") << 1.0 << QRectF(250.5, 100.5, 49.5, 49.5);
    QTest::newRow("1.25") << 1.25 << QRectF(123.4, 37.2, 80.3, 41.9);
    QTest::newRow("1.5") << 1.5 << QRectF(77.7, 51.1, 60.6, 33.3);
    QTest::newRow("1.75") << 1.75 << QRectF(101.3, 13.9, 70.2, 60.0);
    QTest::newRow("2") << 2.0 << QRectF(123.4, 37.2, 80.3, 41.9);
    QTest::newRow("1.1: no whole step, kept from the origin") << 1.1 << QRectF(123.4, 37.2, 80.3, 41.9);
}

void TestTrimmedPicture::drawsAsTheWholePicture()
{
    QFETCH(qreal, dpr);
    QFETCH(QRectF, box);
    const QSize logical(300, 150);
    QImage whole((QSizeF(logical) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    whole.setDevicePixelRatio(dpr);
    whole.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.setBrush(QColor(255, 122, 26, 90));
        // The pen is centred on the outline, so half a unit of inset keeps its stroke inside the
        // box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("12:34"));
    }
    const TrimmedPicture trimmed = trimTransparent(whole);
    QVERIFY(!trimmed.pixmap.isNull());
    QCOMPARE(trimmed.pixmap.devicePixelRatio(), dpr);
    // At 1.1 the picture is kept from the origin and may stay large, so only the other ratios must
    // save space. At ratio 1 the whole has 45000 pixels and the trimmed one must stay below 22500.
    if (dpr != 1.1)
        QVERIFY(trimmed.pixmap.width() * trimmed.pixmap.height() < whole.width() * whole.height() / 2);

    QImage expected = canvas(logical, dpr);
    QImage actual = expected.copy();
    {
        QPainter p(&expected);
        p.drawImage(QPointF(0, 0), whole);
    }
    {
        QPainter p(&actual);
        trimmed.draw(p);
    }
    QCOMPARE(actual, expected);
}

void TestTrimmedPicture::nothingShownKeepsNothing()
{
    QImage whole(40, 30, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    const TrimmedPicture trimmed = trimTransparent(whole);
    QVERIFY(trimmed.pixmap.isNull());
    QImage image = canvas(QSize(40, 30), 1);
    const QImage before = image.copy();
    {
        QPainter p(&image);
        trimmed.draw(p);
    }
    QCOMPARE(image, before);
}

// Pixmaps and text need a QGuiApplication, so the guiless main wouldn't do.
QTEST_MAIN(TestTrimmedPicture)
#include "test_trimmed_picture.moc"
