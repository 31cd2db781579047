#include "picture_cache.h"

#include "banded_image.h"
#include "pooled_paint.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velto {

void PictureCache::paint(QPainter &painter, const QRectF &bounds, quint64 key, const Draw &draw)
{
    const QTransform &world = painter.worldTransform();
    if (world.type() > QTransform::TxTranslate || bounds.isEmpty()) {
        draw(painter);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QPointF corner = world.map(bounds.topLeft()) * dpr;
    const QPointF whole(std::floor(corner.x()), std::floor(corner.y()));
    const QPointF fraction = corner - whole;
    if (m_image.isNull() || key != m_key || bounds.size() != m_bounds.size() || fraction != m_fraction
        || dpr != m_dpr) {
        const QSize pixels(static_cast<int>(std::ceil(bounds.width() * dpr + fraction.x())),
                           static_cast<int>(std::ceil(bounds.height() * dpr + fraction.y())));
        // A new pose draws into the pixels of the last one, whose bounds differ by a few pixels
        // from pose to pose: memory freed and taken again at every pose costs page faults once
        // the freed memory has gone back to the system.
        const qsizetype stride = pixels.width() * static_cast<qsizetype>(sizeof(QRgb));
        const std::size_t needed = static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height());
        if (m_pixels.size() < needed)
            m_pixels.resize(needed);
        std::fill_n(m_pixels.begin(), needed, QRgb(0));
        m_image = QImage(reinterpret_cast<uchar *>(m_pixels.data()), pixels.width(), pixels.height(), stride,
                         QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(1);  // the picture's painter scales itself
        const QPainter::RenderHints hints = painter.renderHints();
        paintOnPoolThread([&] {
            QPainter picture(&m_image);
            picture.setRenderHints(hints);
            picture.translate(fraction);
            picture.scale(dpr, dpr);
            picture.translate(-bounds.topLeft());
            draw(picture);
        });
        m_image.setDevicePixelRatio(dpr);
        m_key = key;
        m_bounds = bounds;
        m_fraction = fraction;
        m_dpr = dpr;
    }
    painter.save();
    painter.resetTransform();
    drawImageBanded(painter, whole / dpr, m_image);
    painter.restore();
}

} // namespace velto
