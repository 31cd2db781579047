#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace velto {

// The rounded circle-and-bar power symbol in a square of `rect`.
void drawPowerIcon(QPainter &painter, const QRectF &rect, const QColor &color);

} // namespace velto
