#pragma once

#include "colour.h"

#include <QBrush>
#include <QColor>
#include <QRgb>

#include <algorithm>
#include <numbers>

// Small colour helpers shared by the scene painters.
namespace velto::paint {

inline constexpr double pi = std::numbers::pi;

inline double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

inline double degrees(double radians)
{
    return radians * 180.0 / pi;
}

using velto::withAlpha;

// Mixes all four components as fractions, each clamped to 0..1.
inline QColor lerpColour(const QColor &x, const QColor &y, double f)
{
    auto mix = [f](float p, float q) { return static_cast<float>(clamp01(p + (q - p) * f)); };
    return QColor::fromRgbF(mix(x.redF(), y.redF()), mix(x.greenF(), y.greenF()),
                            mix(x.blueF(), y.blueF()), mix(x.alphaF(), y.alphaF()));
}

inline QColor lerpColour(QRgb x, QRgb y, double f)
{
    return lerpColour(QColor::fromRgba(x), QColor::fromRgba(y), f);
}

// Stops from `from` at p0 to `to` at p1 in `segments` steps. The raster engine blends stops
// premultiplied; the in-between stops make the ramp follow the straight (unpremultiplied) mix,
// which matters wherever the two ends differ in alpha.
inline void addRamp(QGradientStops &stops, double p0, const QColor &from, double p1,
                    const QColor &to, int segments)
{
    for (int i = stops.isEmpty() ? 0 : 1; i <= segments; ++i) {
        const double f = static_cast<double>(i) / segments;
        stops.append({p0 + (p1 - p0) * f, lerpColour(from, to, f)});
    }
}

} // namespace velto::paint
