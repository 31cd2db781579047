/*
 * Measures and draws wrapped text through one routine, lay(), so the height promised to a layout
 * matches what is painted. The drawn text is kept in a picture, which is dropped when the text or
 * font changes.
 */
#include "paragraph.h"

#include "cached_picture.h"
#include "text_block.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velto {

Paragraph::Paragraph(const QFont &font, const QColor &color, Qt::Alignment align, double lineHeight,
                     QWidget *parent)
    : QWidget(parent), m_color(color), m_align(align), m_lineHeight(lineHeight)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Paragraph::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_picture = QPixmap();
    updateGeometry();
    update();
}

double Paragraph::lay(QTextLayout &layout, double width) const
{
    layout.setTextOption(readingOption(m_text, m_align));
    layout.setFont(font());
    // With a 10-pixel font and a factor of 1.6, each line takes 16 pixels; a line naturally 12
    // high is moved down 2 to sit in the middle.
    const double lineHeight = m_lineHeight > 0 ? m_lineHeight * QFontInfo(font()).pixelSize() : 0;
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width is set before the height is read, as QTextLine needs it to fill the line.
        line.setLineWidth(std::max(1.0, width));
        const double h = lineHeight > 0 ? lineHeight : line.height();
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        y += h;
    }
    layout.endLayout();
    return y;
}

int Paragraph::heightForWidth(int width) const
{
    // Even an empty QTextLayout yields one line, so without this an empty paragraph would take up
    // a line's height.
    if (m_text.isEmpty())
        return 0;
    QTextLayout layout(readingText(m_text));
    return int(std::ceil(lay(layout, width)));
}

int Paragraph::naturalWidth() const
{
    QTextLayout layout(readingText(m_text));
    // A width this large leaves the text unwrapped, so each line reports its full length.
    lay(layout, 1e6);
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return int(std::ceil(widest));
}

QSize Paragraph::sizeHint() const
{
    const int w = naturalWidth();
    return {w, heightForWidth(std::max(1, w))};
}

void Paragraph::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    paintCached(*this, m_picture, [this](QPainter &p) {
        p.setRenderHint(QPainter::TextAntialiasing);
        QTextLayout layout(readingText(m_text));
        lay(layout, width());
        p.setPen(m_color);
        layout.draw(&p, QPointF(0, 0));
    });
}

void Paragraph::changeEvent(QEvent *event)
{
    // The picture still shows the old font; the base class then asks for the new layout and
    // repaint.
    if (event->type() == QEvent::FontChange)
        m_picture = QPixmap();
    QWidget::changeEvent(event);
}

} // namespace velto
