#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextOption>

#include <memory>

class QPainter;
class QTextLayout;

namespace velto {

// Reading order of one paragraph. A text that holds Persian letters reads right to left (a
// Latin name at its start, as in "sing-box کنار برنامه نیست", does not turn it); any other text
// reads left to right. The window's own layout direction stays left to right.
Qt::LayoutDirection readingDirection(const QString &text);

// The text as it is laid out: in a right-to-left paragraph each run of Latin words, numbers and
// units (with the signs between them, such as "0 / 3" or "…/s/TOKEN") becomes a left-to-right
// isolate, so the bidi rules cannot pull its parts apart around the Persian words. Brackets and
// trailing punctuation stay outside, with the sentence. A text that brings its own isolates, or
// a left-to-right one, is left as it is.
QString readingText(const QString &text);

// Options for laying out `text`: its reading direction, `align` (left and right are meant as
// seen, not mirrored), and wrapping at word boundaries.
QTextOption readingOption(const QString &text, Qt::Alignment align);

// One paragraph of plain text, wrapped within a width, in its reading order. The block is as wide
// as its longest line.
class TextBlock {
public:
    TextBlock() = default;
    TextBlock(const QString &text, const QFont &font, QColor color, Qt::Alignment align,
              double lineHeight = 0);

    bool isNull() const { return !m_layout; }
    QSizeF layout(double maxWidth);
    QSizeF size() const { return m_size; }
    void draw(QPainter &painter, QPointF topLeft, double opacity = 1.0) const;
    // Where the glyphs of the first occurrence of `part` land, in the block's coordinates
    // (empty when the text does not hold it).
    QRectF glyphBounds(const QString &part) const;

private:
    QSizeF lay(double width, double *widest);

    std::shared_ptr<QTextLayout> m_layout;
    QColor m_color;
    double m_lineHeight = 0;
    double m_width = 0;
    QSizeF m_size;
};

} // namespace velto
