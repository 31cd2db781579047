/*
 * Fills text outlines with a horizontal amber-to-orange gradient, either straight onto a painter
 * or as a widget. The widget draws through paintCached(), so its outlines are built again only
 * when its size or pixel ratio changes.
 */
#include "gradient_text.h"

#include "cached_picture.h"
#include "theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velto {

void paintGradientText(QPainter &p, const QString &text, const QFont &font, QPointF topLeft)
{
    QPainterPath path;
    const QFontMetricsF metrics(font);
    // addText() takes the baseline, not the top, so the ascent moves the text down to hang from
    // topLeft.
    path.addText(topLeft + QPointF(0, metrics.ascent()), font, text);
    const QRectF bounds = path.boundingRect();
    QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
    gradient.setColorAt(0, QColor::fromRgba(theme::amber));
    gradient.setColorAt(1, QColor::fromRgba(theme::orange));
    p.fillPath(path, gradient);
}

GradientText::GradientText(const QString &text, const QFont &font, QWidget *parent)
    : QWidget(parent), m_text(text)
{
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize GradientText::sizeHint() const
{
    const QFontMetricsF m(font());
    // Rounded up, because dropping the fraction would leave the widget slightly smaller than its
    // text.
    return QSize(int(std::ceil(m.horizontalAdvance(m_text))), int(std::ceil(m.height())));
}

void GradientText::paintEvent(QPaintEvent *)
{
    paintCached(*this, m_picture, [this](QPainter &picture) {
        picture.setRenderHint(QPainter::Antialiasing);
        // Letter spacing trails the last letter too; centre the letters themselves.
        const double w = QFontMetricsF(font()).horizontalAdvance(m_text) - font().letterSpacing();
        paintGradientText(picture, m_text, font(), QPointF((width() - w) / 2, 0));
    });
}

} // namespace velto
