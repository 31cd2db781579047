#include "dot.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace velto {

namespace {

// Device pixels across the largest disc computed here; larger ones go to the painter.
constexpr int maxSide = 24;
// Coverage is exact along each row and sampled this many times down a pixel.
constexpr int subRows = 8;

} // namespace

void fillDot(QPainter &painter, QPointF centre, double radius, const QColor &colour)
{
    if (radius <= 0 || colour.alpha() == 0)
        return;
    const QTransform device = painter.deviceTransform();
    const bool plain = device.type() <= QTransform::TxScale && device.m11() > 0
                       && std::abs(device.m11() - device.m22()) < 1e-9;
    const double scale = device.m11();
    const double r = radius * scale;
    if (!plain || 2 * r + 2 > maxSide) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(centre, radius, radius);
        painter.restore();
        return;
    }

    const QPointF c = device.map(centre);
    const int x0 = static_cast<int>(std::floor(c.x() - r));
    const int y0 = static_cast<int>(std::floor(c.y() - r));
    const int w = static_cast<int>(std::ceil(c.x() + r)) - x0;
    const int h = static_cast<int>(std::ceil(c.y() + r)) - y0;

    // Per pixel, the share of its area inside the disc: each sub-row's chord, clipped to the
    // pixel's columns.
    std::array<float, maxSide * maxSide> coverage{};
    const double r2 = r * r;
    for (int y = 0; y < h; ++y) {
        float *row = coverage.data() + y * maxSide;
        for (int s = 0; s < subRows; ++s) {
            const double dy = y0 + y + (s + 0.5) / subRows - c.y();
            if (dy * dy >= r2)
                continue;
            const double half = std::sqrt(r2 - dy * dy);
            const double left = c.x() - half - x0, right = c.x() + half - x0;
            const int first = std::max(0, static_cast<int>(left));
            const int last = std::min(w - 1, static_cast<int>(right));
            for (int x = first; x <= last; ++x)
                row[x] += static_cast<float>(std::min(right, x + 1.0) - std::max(left, double(x))) / subRows;
        }
    }

    // Premultiplied, as the painter's solid fill would blend it.
    const float alpha = static_cast<float>(colour.alphaF());
    const float red = static_cast<float>(colour.redF()) * alpha, green = static_cast<float>(colour.greenF()) * alpha,
                blue = static_cast<float>(colour.blueF()) * alpha;
    std::array<QRgb, maxSide * maxSide> pixels{};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float k = 255 * std::min(coverage[static_cast<std::size_t>(y * maxSide + x)], 1.0f);
            pixels[static_cast<std::size_t>(y * maxSide + x)] =
                qRgba(static_cast<int>(red * k + 0.5f), static_cast<int>(green * k + 0.5f),
                      static_cast<int>(blue * k + 0.5f), static_cast<int>(alpha * k + 0.5f));
        }
    const QImage image(reinterpret_cast<const uchar *>(pixels.data()), w, h,
                       maxSide * static_cast<qsizetype>(sizeof(QRgb)), QImage::Format_ARGB32_Premultiplied);
    // Drawn in device pixels: scaled, the raster engine would take another path under a clip of
    // several rectangles than under one, and blend a level apart.
    if (scale == 1) {
        painter.drawImage(QPointF(x0 - device.dx(), y0 - device.dy()), image);
        return;
    }
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(device.inverted() * world);
    painter.drawImage(QPoint(x0, y0), image);
    painter.setWorldTransform(world);
}

} // namespace velto
