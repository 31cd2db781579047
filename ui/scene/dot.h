#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

namespace velto {

// Fills the disc of `radius` about `centre` in `colour`, antialiased: what drawEllipse() with
// no pen paints, with the disc's exact ink (the painter's own edges run a little light, so an
// edge pixel may differ by a score of levels). The raster engine takes a microsecond or more for
// each small ellipse (its path, flattening and scan conversion); the sky draws a hundred stars at
// every second frame and the orb fourteen dots at every frame, a few pixels each. Their pixels
// are computed here and blended as one small image. Falls back to the painter's own ellipse
// under a rotating or shearing transform, and for discs larger than a dot.
void fillDot(QPainter &painter, QPointF centre, double radius, const QColor &colour);

} // namespace velto
