/*
 * Builds a QFont from pixel size, weight and spacing, the emoji family being chosen per platform
 * at compile time.
 */
#include "ui_font.h"

#include <QString>
#include <QStringList>

#include <cmath>

namespace velto {

namespace {

#ifdef Q_OS_WIN
const QString emojiFamily = QStringLiteral("Segoe UI Emoji");
#else
const QString emojiFamily = QStringLiteral("Noto Color Emoji");
#endif

} // namespace

QFont uiFont(double px, int weight, double letterSpacing)
{
    QFont font;
    font.setFamilies({QStringLiteral("Vazirmatn"), emojiFamily});
    // setPixelSize takes whole numbers only, so a fractional size goes through points: 13.5 px
    // becomes 10.125 pt.
    if (px == std::floor(px))
        font.setPixelSize(int(px));
    else
        font.setPointSizeF(px * 72.0 / 96.0);  // Qt's logical DPI is 96
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace velto
