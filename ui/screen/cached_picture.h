#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace velto {

// Paints the widget from a picture drawn once per size and pixel ratio.
template<typename Draw>
void paintCached(QWidget &widget, QPixmap &picture, Draw draw)
{
    const qreal dpr = widget.devicePixelRatioF();
    if (picture.size() != widget.size() * dpr || picture.devicePixelRatio() != dpr) {
        picture = QPixmap(widget.size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        draw(painter);
    }
    QPainter(&widget).drawPixmap(0, 0, picture);
}

} // namespace velto
