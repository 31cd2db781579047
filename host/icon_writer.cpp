/*
 * Builds a Windows icon file in memory. Each requested size is scaled from the source to
 * straight-alpha ARGB and encoded as a bitmap or a PNG before anything is written, because the
 * directory at the front states the byte length and offset of each image. The image data then
 * follows in directory order.
 */
#include "icon_writer.h"

#include <QBuffer>
#include <QtEndian>

namespace velto {
namespace {

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// BITMAPINFOHEADER, bottom-up BGRA rows, then the 1-bit AND mask (set where fully transparent).
QByteArray dibImage(const QImage &image)
{
    // The width serves as the height too, and rows are read as QRgb, so the image must be square
    // and 32-bit, as iconImage makes it.
    const int size = image.width();
    // Mask rows are padded to whole 32-bit words: at size 48 the bits fill 6 bytes, but the row
    // takes 8.
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(size));
    put32(out, quint32(size * 2)); // colour and mask, stacked
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // BI_RGB
    put32(out, quint32(size * size * 4 + maskStride * size));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            const QRgb p = row[x];
            out.append(char(qBlue(p)));
            out.append(char(qGreen(p)));
            out.append(char(qRed(p)));
            out.append(char(qAlpha(p)));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray maskRow(maskStride, '\0');
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
            if (qAlpha(row[x]) == 0)
                maskRow[x / 8] = char(maskRow[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(maskRow);
    }
    return out;
}

QByteArray pngImage(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

// A source that is not square is stretched. Smooth scaling may return another pixel format, hence
// the second conversion.
QImage iconImage(const QImage &source, int size)
{
    // Non-premultiplied: the file stores straight alpha.
    return source.convertToFormat(QImage::Format_ARGB32)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray makeIcoFile(const QImage &source, const QList<int> &sizes)
{
    if (source.isNull() || sizes.isEmpty())
        return {};
    QList<QByteArray> images;
    for (const int size : sizes) {
        const QImage image = iconImage(source, size);
        images << (size >= 256 ? pngImage(image) : dibImage(image));
    }

    QByteArray out;
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, quint16(sizes.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per size: seven sizes give
    // 118.
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        out.append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        put16(out, 1);  // planes
        put16(out, 32); // bits per pixel
        put32(out, quint32(images[i].size()));
        put32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        out.append(image);
    return out;
}

} // namespace velto
