#include "sign_out_button.h"

#include "colour.h"
#include "texts.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>

namespace velto {

SignOutButton::SignOutButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(strings::signOutTitle);
    resize(sizeHint());
}

void SignOutButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(theme::white, isDown() ? 0.12 : 0.06));
        p.drawEllipse(rect());
    }
    // A 20-pixel log-out glyph: an open door frame on the left, an arrow leaving to the right.
    const double s = 20.0 / 24.0;
    p.translate((width() - 20) / 2.0, (height() - 20) / 2.0);
    p.scale(s, s);
    QPen pen(withAlpha(theme::white, 0.45), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // One path, stroked once: where the shaft meets the head the see-through pen would
    // otherwise cover the tip twice and show it brighter.
    QPainterPath glyph;
    glyph.moveTo(9, 4);
    glyph.lineTo(6, 4);
    glyph.quadTo(4, 4, 4, 6);
    glyph.lineTo(4, 18);
    glyph.quadTo(4, 20, 6, 20);
    glyph.lineTo(9, 20);
    glyph.moveTo(10, 12);
    glyph.lineTo(20, 12);
    glyph.moveTo(16, 8);
    glyph.lineTo(20, 12);
    glyph.lineTo(16, 16);
    p.drawPath(glyph);
}

} // namespace velto
