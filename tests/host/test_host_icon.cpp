// The program's icon group: seven 32-bit sizes from the logo, and the committed file in step with
// the logo.

#include "icon_writer.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

#include <algorithm>

using namespace velto;

namespace {

const QString kSource = QStringLiteral(VELTO_SOURCE_DIR);

struct Entry {
    int width, height, planes, bits;
    quint32 bytes, offset;
};

QList<Entry> directory(const QByteArray &ico)
{
    QList<Entry> entries;
    if (ico.size() < 6 || qFromLittleEndian<quint16>(ico.constData() + 2) != 1)
        return entries;
    const int count = qFromLittleEndian<quint16>(ico.constData() + 4);
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= ico.size(); ++i) {
        const char *e = ico.constData() + 6 + 16 * i;
        const int w = quint8(e[0]), h = quint8(e[1]);
        entries << Entry{w ? w : 256, h ? h : 256, qFromLittleEndian<quint16>(e + 4),
                         qFromLittleEndian<quint16>(e + 6), qFromLittleEndian<quint32>(e + 8),
                         qFromLittleEndian<quint32>(e + 12)};
    }
    return entries;
}

// Every image of an icon file as an independent reader (Qt's ICO plugin) decodes it.
QList<QImage> decode(const QByteArray &ico)
{
    QList<QImage> images;
    QByteArray data = ico;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        images << reader.read().convertToFormat(QImage::Format_ARGB32);
    }
    return images;
}

// Compared as shown: the colour of a nearly transparent pixel may drift in a round trip through
// straight alpha without any visible difference.
int maxDifference(const QImage &shownA, const QImage &shownB)
{
    if (shownA.size() != shownB.size())
        return 256;
    const QImage a = shownA.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = shownB.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                              qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace

class TestHostIcon : public QObject {
    Q_OBJECT

private slots:
    void sevenSizesOf32Bits()
    {
        const QImage logo(kSource + QStringLiteral("/assets/logo.png"));
        QVERIFY(!logo.isNull());
        const QByteArray ico = makeIcoFile(logo);
        const QList<Entry> entries = directory(ico);
        QCOMPARE(entries.size(), 7);
        const QList<int> sizes{16, 24, 32, 48, 64, 128, 256};
        for (int i = 0; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            QCOMPARE(e.width, sizes[i]);
            QCOMPARE(e.height, sizes[i]);
            QCOMPARE(e.planes, 1);
            QCOMPARE(e.bits, 32);
            QVERIFY(e.offset + e.bytes <= quint32(ico.size()));
        }
        QVERIFY(ico.mid(entries.last().offset, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8));

        // Each image, decoded by Qt's reader, is the logo at that size.
        const QList<QImage> images = decode(ico);
        QCOMPARE(images.size(), 7);
        for (int i = 0; i < images.size(); ++i) {
            QCOMPARE(images[i].width(), sizes[i]);
            QVERIFY2(maxDifference(images[i], iconImage(logo, sizes[i])) <= 1, qPrintable(QString::number(sizes[i])));
        }
    }

    void transparentPixelsAreMasked()
    {
        QImage source(16, 16, QImage::Format_ARGB32);
        source.fill(Qt::transparent);
        source.setPixel(3, 0, qRgba(255, 0, 0, 255)); // top row, fourth pixel
        const QByteArray ico = makeIcoFile(source, {16});
        const Entry e = directory(ico).value(0);
        QCOMPARE(e.width, 16);
        // Header 40 bytes, 16*16*4 colour bytes, then 16 mask rows of 4 bytes, bottom row first.
        const QByteArray mask = ico.mid(e.offset + 40 + 16 * 16 * 4, 16 * 4);
        QCOMPARE(mask.size(), 64);
        const QByteArray topRow = mask.mid(15 * 4, 4);
        QCOMPARE(quint8(topRow[0]), quint8(0xEF)); // every pixel masked but the fourth
        QCOMPARE(quint8(topRow[1]), quint8(0xFF));
        QCOMPARE(quint8(mask[0]), quint8(0xFF));
        QVERIFY(makeIcoFile(QImage()).isEmpty());
    }

    void committedIconMatchesTheLogo()
    {
        // host/windows/velto.ico is made with velto-make-icon; a new logo needs a new icon.
        QFile committed(kSource + QStringLiteral("/host/windows/velto.ico"));
        QVERIFY(committed.open(QIODevice::ReadOnly));
        const QList<QImage> fromFile = decode(committed.readAll());
        const QImage logo(kSource + QStringLiteral("/assets/logo.png"));
        QCOMPARE(fromFile.size(), kIconSizes.size());
        for (int i = 0; i < fromFile.size(); ++i)
            QVERIFY2(maxDifference(fromFile[i], iconImage(logo, kIconSizes[i])) <= 2,
                     "host/windows/velto.ico is stale: velto-make-icon assets/logo.png host/windows/velto.ico");
    }
};

QTEST_MAIN(TestHostIcon)
#include "test_host_icon.moc"
