/*
 * Orders, lays out and paints one paragraph that may mix Persian with Latin words and numbers. The
 * constructor sends the text through readingText, so the QTextLayout holds the string with its
 * isolate marks, and readingOption sets direction, alignment and wrapping to match. layout() has
 * to run before draw() or glyphBounds(), because lines and glyph positions exist only after it.
 * Copies of a block share one QTextLayout, so laying out one copy moves the lines of the others
 * too.
 */
#include "text_block.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

constexpr QChar lri(0x2066);
constexpr QChar pdi(0x2069);

bool isRtlLetter(QChar c)
{
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

// Letters of left-to-right scripts and digits: what starts and ends a left-to-right run.
bool isLtrCore(QChar c)
{
    // Persian digits have the direction EN and Arabic-Indic digits AN, so numbers in either form
    // count here as well as ASCII ones.
    const QChar::Direction d = c.direction();
    return d == QChar::DirL || d == QChar::DirEN || d == QChar::DirAN;
}

bool hasOwnIsolates(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
}

} // namespace

Qt::LayoutDirection readingDirection(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isRtlLetter) ? Qt::RightToLeft : Qt::LeftToRight;
}

QString readingText(const QString &text)
{
    // Wrapping text that already has isolate marks would nest a second set inside them, so it
    // passes through unchanged.
    if (readingDirection(text) != Qt::RightToLeft || hasOwnIsolates(text))
        return text;

    // Words split at white space; a run spans from the first to the last word with a Latin
    // letter or a digit among words without Persian letters (signs alone, like "/", join it).
    struct Span {
        qsizetype from, to;  // [from, to)
    };
    QList<Span> spans;
    qsizetype runFrom = -1;
    qsizetype runTo = -1;
    auto flush = [&] {
        if (runFrom >= 0)
            spans.append({runFrom, runTo});
        runFrom = runTo = -1;
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool rtl = false;
        bool ltr = false;
        while (end < n && !text.at(end).isSpace()) {
            rtl = rtl || isRtlLetter(text.at(end));
            ltr = ltr || isLtrCore(text.at(end));
            ++end;
        }
        // A word with a right-to-left letter closes the open run, even if it also holds Latin
        // letters. A word of signs alone changes nothing, so it is kept only if a later Latin word
        // or number moves runTo past it: in "مصرف: 0 / 3" the run opens at 6 and ends at 11, slash
        // included.
        if (rtl) {
            flush();
        } else if (ltr) {
            if (runFrom < 0)
                runFrom = i;
            runTo = end;
        }
        i = end;
    }
    flush();

    QString out;
    out.reserve(text.size() + 2 * spans.size());
    qsizetype copied = 0;
    // The first and last word of a span each hold a letter or digit, so the trimming stops there
    // and never empties a span. "(VPN)." shrinks to "VPN", while "50%" keeps its sign because a
    // percent sign is neither neutral, a separator nor mirrored.
    for (Span s : spans) {
        // Brackets and quotes before the run, and punctuation after it, belong to the sentence.
        while (s.from < s.to && !isLtrCore(text.at(s.from)) && text.at(s.from).hasMirrored())
            ++s.from;
        while (s.to > s.from && !isLtrCore(text.at(s.to - 1))) {
            const QChar::Direction d = text.at(s.to - 1).direction();
            if (d != QChar::DirON && d != QChar::DirCS && !text.at(s.to - 1).hasMirrored())
                break;
            --s.to;
        }
        out += QStringView(text).mid(copied, s.from - copied);
        out += lri;
        out += QStringView(text).mid(s.from, s.to - s.from);
        out += pdi;
        copied = s.to;
    }
    out += QStringView(text).mid(copied);
    return out;
}

QTextOption readingOption(const QString &text, Qt::Alignment align)
{
    // Left stays left: the screen's places do not mirror with the paragraph.
    if (align & (Qt::AlignLeft | Qt::AlignRight))
        align |= Qt::AlignAbsolute;
    QTextOption option(align);
    option.setTextDirection(readingDirection(text));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

TextBlock::TextBlock(const QString &text, const QFont &font, QColor color, Qt::Alignment align,
                     double lineHeight)
    : m_layout(std::make_shared<QTextLayout>(readingText(text), font)), m_color(color),
      m_lineHeight(lineHeight > 0 ? lineHeight * QFontInfo(font).pixelSize() : 0)
{
    m_layout->setTextOption(readingOption(text, align));
}

QSizeF TextBlock::layout(double maxWidth)
{
    if (!m_layout)
        return {};
    // A zero or negative width still gives a layout, one pixel wide.
    const double limit = std::max(1.0, maxWidth);
    // Natural widths first, so the box is as wide as its longest line and no wider.
    double widest = 0;
    lay(limit, &widest);
    m_width = std::min(limit, std::ceil(widest));
    // The second pass places the lines within the shrunken box, so centred or right-aligned text
    // lines up with the box and not with maxWidth. Rounding up keeps the longest line from
    // wrapping again: 103.2 becomes 104.
    m_size = lay(m_width, nullptr);
    m_size.setWidth(m_width);
    return m_size;
}

void TextBlock::draw(QPainter &painter, QPointF topLeft, double opacity) const
{
    if (!m_layout)
        return;
    QColor c = m_color;
    c.setAlphaF(c.alphaF() * opacity);
    painter.setPen(c);
    m_layout->draw(&painter, topLeft);
}

QRectF TextBlock::glyphBounds(const QString &part) const
{
    if (!m_layout || part.isEmpty())
        return {};
    // The search runs on the laid-out string, so the offset already allows for isolate marks. A
    // part that crosses the edge of an isolate is not found.
    const qsizetype at = m_layout->text().indexOf(part);
    if (at < 0)
        return {};
    QRectF bounds;
    const auto runs = m_layout->glyphRuns(int(at), int(part.size()));
    for (const QGlyphRun &run : runs)
        bounds |= run.boundingRect();
    return bounds;
}

QSizeF TextBlock::lay(double width, double *widest)
{
    m_layout->beginLayout();
    double y = 0;
    double maxW = 0;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        maxW = std::max(maxW, line.naturalTextWidth());
        const double h = m_lineHeight > 0 ? m_lineHeight : line.height();
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        y += h;
    }
    m_layout->endLayout();
    if (widest)
        *widest = maxW;
    return {width, y};
}

} // namespace velto
