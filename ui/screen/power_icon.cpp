#include "power_icon.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace velto {

void drawPowerIcon(QPainter &p, const QRectF &rect, const QColor &color)
{
    const double s = std::min(rect.width(), rect.height());
    const QPointF c = rect.center();
    QPen pen(color, std::max(1.5, s * 0.09));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = s * 0.36;
    // The ring opens at the top, where the bar stands; 0° is at three o'clock, counter-clockwise.
    p.drawArc(QRectF(c.x() - r, c.y() - r + s * 0.04, 2 * r, 2 * r), int(125 * 16), int(290 * 16));
    p.drawLine(QPointF(c.x(), c.y() - s * 0.42), QPointF(c.x(), c.y() - s * 0.04));
}

} // namespace velto
