/*
 * Paints the product name with its tagline beneath, both centred across the widget. The size hint
 * and the painting use the same two fonts and the same gap, so a change to either has to be made
 * in both. Painting goes through a cached pixmap, with paintWord as the callback that fills it.
 */
#include "wordmark.h"

#include "cached_picture.h"
#include "colour.h"
#include "gradient_text.h"
#include "texts.h"
#include "theme.h"
#include "ui_font.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

QFont wordmarkFont() { return uiFont(32, QFont::ExtraLight, 14); }
QFont taglineFont() { return uiFont(9, QFont::Normal, 5); }

} // namespace

Wordmark::Wordmark(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Wordmark::sizeHint() const
{
    const QFontMetricsF word(wordmarkFont());
    const QFontMetricsF tag(taglineFont());
    const double w = std::max(word.horizontalAdvance(strings::wordmark), tag.horizontalAdvance(strings::tagline));
    return QSize(int(std::ceil(w)) + 2, int(std::ceil(word.height() + 6 + tag.height())));
}

void Wordmark::paintEvent(QPaintEvent *)
{
    paintCached(*this, m_picture, [this](QPainter &picture) { paintWord(picture); });
}

void Wordmark::paintWord(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont word = wordmarkFont();
    const QFontMetricsF wm(word);
    // Letter spacing trails the last letter too; centre the letters themselves.
    const double ww = wm.horizontalAdvance(strings::wordmark) - word.letterSpacing();
    paintGradientText(p, strings::wordmark, word, QPointF((width() - ww) / 2, 0));

    const QFont tag = taglineFont();
    const QFontMetricsF tm(tag);
    const double tw = tm.horizontalAdvance(strings::tagline) - tag.letterSpacing();
    p.setFont(tag);
    p.setPen(withAlpha(theme::orange, 0.60));
    // drawText places the baseline, not the top, hence the added ascent.
    p.drawText(QPointF((width() - tw) / 2, wm.height() + 6 + tm.ascent()), strings::tagline);
}

} // namespace velto
