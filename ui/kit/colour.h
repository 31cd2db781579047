#pragma once

#include <QColor>
#include <QRgb>

#include <algorithm>

namespace velto {

// `colour` with its alpha replaced by `alpha`, clamped to 0..1 (an animation's overshoot must not
// wrap or warn).
inline QColor withAlpha(QRgb colour, double alpha)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

} // namespace velto
