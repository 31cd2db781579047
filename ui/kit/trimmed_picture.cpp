#include "trimmed_picture.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace velto {

namespace {

// The smallest step of logical pixels that spans a whole number of device pixels at `dpr`
// (1 at 1 and 2, 4 at 1.25, 2 at 1.5); 0 when there is none up to 16.
int alignedStep(qreal dpr)
{
    for (int step = 1; step <= 16; ++step) {
        const qreal pixels = step * dpr;
        if (pixels == std::round(pixels))
            return step;
    }
    return 0;
}

// The device pixels of `image` that are not fully transparent.
QRect shownPixels(const QImage &image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && qAlpha(line[first]) == 0)
            ++first;
        if (first == image.width())
            continue;
        int last = image.width() - 1;
        while (qAlpha(line[last]) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

void TrimmedPicture::draw(QPainter &painter) const
{
    if (!pixmap.isNull())
        painter.drawPixmap(at, pixmap);
}

TrimmedPicture trimTransparent(const QImage &whole)
{
    const QImage image = whole.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect shown = shownPixels(image);
    if (shown.isEmpty())
        return {};
    const qreal dpr = whole.devicePixelRatio();
    const int step = alignedStep(dpr);
    QPoint origin(0, 0);  // device pixels
    if (step > 0) {
        const int unit = static_cast<int>(std::round(step * dpr));
        origin = QPoint(shown.left() / unit * unit, shown.top() / unit * unit);
    }
    QImage part = image.copy(QRect(origin, shown.bottomRight()));
    part.setDevicePixelRatio(dpr);
    return {QPixmap::fromImage(std::move(part)), QPointF(origin.x() / dpr, origin.y() / dpr)};
}

} // namespace velto
