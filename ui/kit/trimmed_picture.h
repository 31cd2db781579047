#pragma once

#include <QPixmap>
#include <QPointF>

class QImage;
class QPainter;

namespace velto {

// A picture painted once and drawn often, kept without its fully transparent margins: a widget
// as wide as the window may show only a narrow column.
struct TrimmedPicture {
    QPixmap pixmap;  // null when nothing shows
    QPointF at;      // its top left, in the whole picture's logical coordinates

    // Same pixels as drawing the whole picture at the painter's origin.
    void draw(QPainter &painter) const;
};

// `whole` without its transparent margins. The part kept starts at a logical point that falls
// on a whole device pixel (`whole`'s pixel ratio), so it lands where it lay in `whole`.
TrimmedPicture trimTransparent(const QImage &whole);

} // namespace velto
