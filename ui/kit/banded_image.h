#pragma once

#include <QPointF>
#include <QRect>

class QImage;
class QPainter;

namespace velto {

// Qt's raster engine hands an image fill of about a hundred rows or more to its thread pool and
// waits for it, unless the clip is one rectangle. A frame's repaint area is rarely one
// rectangle, and on a loaded or single core the hand-offs cost more than the fill: these draw
// an image in bands short enough to stay on the painting thread. Same pixels as drawImage.
inline constexpr int unpooledRows = 64;

// `image` with its top left at `topLeft` (logical), as painter.drawImage(topLeft, image).
void drawImageBanded(QPainter &painter, QPointF topLeft, const QImage &image);

// The part `source` (in the image's pixels) of `image` drawn at `topLeft` + its place, as if the
// whole image were drawn at `topLeft` and the rest of it were transparent.
void drawImagePart(QPainter &painter, QPointF topLeft, const QImage &image, const QRect &source);

} // namespace velto
