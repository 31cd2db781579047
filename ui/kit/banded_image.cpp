/*
 * Draws an image as a stack of strips at most unpooledRows high; the whole-image call passes the
 * image's full rectangle to the partial one.
 */
#include "banded_image.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace velto {

void drawImagePart(QPainter &painter, QPointF topLeft, const QImage &image, const QRect &source)
{
    const QRect part = source & image.rect();
    if (part.isEmpty())
        return;
    const qreal dpr = image.devicePixelRatio();
    for (int y = part.top(); y <= part.bottom(); y += unpooledRows) {
        const int rows = std::min(unpooledRows, part.bottom() + 1 - y);
        const QRectF band(part.left(), y, part.width(), rows);
        // At a pixel ratio of 2, the band starting at row 64 lands 32 logical units below topLeft.
        const QRectF target(topLeft + band.topLeft() / dpr, band.size() / dpr);
        painter.drawImage(target, image, band);
    }
}

void drawImageBanded(QPainter &painter, QPointF topLeft, const QImage &image)
{
    drawImagePart(painter, topLeft, image, image.rect());
}

} // namespace velto
