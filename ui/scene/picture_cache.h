#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;

namespace velto {

// Something that looks the same from frame to frame, painted once into an image and blended from
// there at every paint: a gradient disc or a stroked icon costs far more to rasterise than to
// blend. The image is made in device pixels with the spot's fraction of a pixel baked in, so the
// result matches painting directly but for the rounding of the antialiased edge (one level).
class PictureCache {
public:
    using Draw = std::function<void(QPainter &)>;

    PictureCache() = default;
    PictureCache(const PictureCache &) = delete;  // the image points into its own pixels
    PictureCache &operator=(const PictureCache &) = delete;

    // Paints what `draw` paints inside `bounds` (the painter's coordinates; nothing outside is
    // kept). `key` names the look: a different key, size, place within a pixel or pixel ratio
    // draws again. Under a rotating or scaling transform it paints directly.
    void paint(QPainter &painter, const QRectF &bounds, quint64 key, const Draw &draw);

private:
    std::vector<QRgb> m_pixels;  // m_image's pixels; it only grows
    QImage m_image;
    quint64 m_key = 0;
    QRectF m_bounds;
    QPointF m_fraction;
    qreal m_dpr = 0;
};

} // namespace velto
