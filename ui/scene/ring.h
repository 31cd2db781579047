#pragma once

#include <QBrush>
#include <QColor>
#include <QPointF>

class QPainter;

namespace velto {

// Strokes the circle of `radius` about `centre` with a line of `width`, antialiased.
// The raster engine's stroker spends most of a frame on a few large thin circles; computing the
// ring's few thousand pixels ourselves and blending them as one image is several times cheaper.
// Falls back to the painter's own stroke under a rotating or shearing transform.
void strokeCircle(QPainter &painter, QPointF centre, double radius, double width,
                  const QColor &colour);

// The same, shaded by a sweep gradient about `centre`: `stops` run clockwise from the angle
// `rotation` (radians) round the full circle and mix as plain (unpremultiplied) colours.
void strokeCircle(QPainter &painter, QPointF centre, double radius, double width,
                  const QGradientStops &stops, double rotation);

} // namespace velto
