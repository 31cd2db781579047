/*
 * Draws a pill-shaped button that shows either its label or a spinner. setBusy() disables the
 * button and shows the spinner child, and paintEvent() then leaves the label out. The look is kept
 * in a pixmap, redrawn when the fill, label, font, size or pixel ratio changes.
 */
#include "filled_button.h"

#include "cached_picture.h"
#include "spinner.h"
#include "text_block.h"
#include "theme.h"
#include "ui_font.h"

#include <QPainter>

#include <algorithm>

namespace velto {

FilledButton::FilledButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_spinner(new Spinner(Qt::black, 2, this))
{
    setText(text);
    setFont(uiFont(14, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    m_spinner->resize(18, 18);
    m_spinner->hide();
}

void FilledButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    update();
}

void FilledButton::follow(FrameTicker *ticker)
{
    m_spinner->follow(ticker);
}

QSize FilledButton::sizeHint() const
{
    const QFontMetrics m(font());
    // Leaves 24 pixels on each side of the label, with 120 as the least width: a 60-pixel label
    // gives 120, a 100-pixel one 148.
    return QSize(std::max(120, m.horizontalAdvance(text()) + 48), 44);
}

void FilledButton::resizeEvent(QResizeEvent *)
{
    m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
}

void FilledButton::paintEvent(QPaintEvent *)
{
    QColor fill = QColor::fromRgba(theme::orange);
    if (isDown())
        fill = fill.darker(115);
    else if (underMouse() && isEnabled())
        fill = fill.lighter(108);
    const QString label = m_busy ? QString() : text();
    // paintCached() compares only size and pixel ratio, so a new colour, label or font has to drop
    // the picture here; the empty pixmap then fails its size check.
    if (fill.rgba() != m_pictureFill || label != m_pictureText || font() != m_pictureFont) {
        m_picture = QPixmap();
        m_pictureFill = fill.rgba();
        m_pictureText = label;
        m_pictureFont = font();
    }
    paintCached(*this, m_picture, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const double r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
        if (label.isEmpty())
            return;
        p.setPen(Qt::black);
        p.setFont(font());
        p.drawText(QRectF(rect()), readingText(label), readingOption(label, Qt::AlignCenter));
    });
}

} // namespace velto
