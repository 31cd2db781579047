#include "ring.h"

#include "banded_image.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace velto {

namespace {

// Premultiplied colour at `coverage` (0..1).
QRgb premultiplied(QRgb c, double coverage)
{
    const int a = static_cast<int>(qAlpha(c) * coverage + 0.5);
    if (a <= 0)
        return 0;
    auto channel = [a](int v) { return (v * a + 127) / 255; };
    return qRgba(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)), a);
}

constexpr int sweepSize = 512;
using Sweep = std::array<QRgb, sweepSize>;

// atan2 within 1e-5 rad, in [0, 2π); libm's is a large share of a frame.
double angleOf(double y, double x)
{
    const double ax = std::abs(x), ay = std::abs(y);
    const double lo = std::min(ax, ay), hi = std::max(ax, ay);
    if (hi == 0)
        return 0;
    const double z = lo / hi;
    const double z2 = z * z;
    double a = z * (0.99997726 + z2 * (-0.33262347 + z2 * (0.19354346 + z2 * (-0.11643287
                    + z2 * (0.05265332 + z2 * -0.01172120)))));
    if (ay > ax)
        a = std::numbers::pi / 2 - a;
    if (x < 0)
        a = std::numbers::pi - a;
    if (y < 0)
        a = 2 * std::numbers::pi - a;
    return a;
}

QRgb mix(QRgb p, QRgb q, double f)
{
    auto c = [f](int x, int y) { return static_cast<int>(x + (y - x) * f + 0.5); };
    return qRgba(c(qRed(p), qRed(q)), c(qGreen(p), qGreen(q)), c(qBlue(p), qBlue(q)),
                 c(qAlpha(p), qAlpha(q)));
}

// The sweep's colour at each of sweepSize steps round the circle from its own start.
void fillSweep(Sweep &sweep, const QGradientStops &stops)
{
    if (stops.isEmpty()) {
        sweep.fill(0);
        return;
    }
    std::vector<std::pair<double, QRgb>> at;
    at.reserve(static_cast<std::size_t>(stops.size()));
    for (const auto &stop : stops)
        at.emplace_back(stop.first, stop.second.rgba());
    std::size_t k = 0;
    for (int i = 0; i < sweepSize; ++i) {
        const double pos = (i + 0.5) / sweepSize;
        while (k + 1 < at.size() && pos >= at[k + 1].first)
            ++k;
        QRgb colour = at[k].second;
        if (pos < at.front().first)
            colour = at.front().second;
        else if (k + 1 < at.size() && at[k + 1].first > at[k].first)
            colour = mix(at[k].second, at[k + 1].second,
                         (pos - at[k].first) / (at[k + 1].first - at[k].first));
        sweep[static_cast<std::size_t>(i)] = colour;
    }
}

// The pixels from..to (columns of the ring's box, whose first column is `left`) of one row of a
// solid ring: premultiplied() without branches, so that the compiler vectorises it; a ripple is
// thousands of pixels. x / 255 is (x + (x >> 8) + 1) >> 8 for every x met here, and alpha 0 gives
// 0 in every channel, as premultiplied() does.
void shadeRun(QRgb *line, int from, int to, int left, double cx, double dy2, double r, double half, QRgb colour)
{
    const int alpha = qAlpha(colour);
    const unsigned red = qRed(colour), green = qGreen(colour), blue = qBlue(colour);
    for (int i = from; i <= to; ++i) {
        const double dx = i + left + 0.5 - cx;
        const double d = std::sqrt(dx * dx + dy2);
        const double coverage = std::clamp(half + 0.5 - std::abs(d - r), 0.0, 1.0);
        const auto a = static_cast<unsigned>(static_cast<int>(alpha * coverage + 0.5));
        auto channel = [a](unsigned v) {
            const unsigned x = v * a + 127;
            return (x + (x >> 8) + 1) >> 8;
        };
        line[i] = (a << 24) | (channel(red) << 16) | (channel(green) << 8) | channel(blue);
    }
}

constexpr double turnScale = 1 / (2 * std::numbers::pi);

// Each row of a ring's box holds two runs of the ring, left of the hole and right of it (across
// the top and bottom they meet), in the box's own columns; an empty run has from > to. `first`
// counts the pixels of the runs before each.
struct Row {
    int from[2];
    int to[2];
    int first[2];
};

// The runs of the ring between `inner` and `outer` about `c`, row by row of `box`.
void findRuns(std::vector<Row> &rows, QPointF c, const QRect &box, double outer, double inner)
{
    rows.assign(static_cast<std::size_t>(box.height()), Row{{1, 1}, {0, 0}, {0, 0}});
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        Row &row = rows[static_cast<std::size_t>(y - box.top())];
        const double dy = y + 0.5 - c.y();
        if (std::abs(dy) < outer) {
            const double xo = std::sqrt(outer * outer - dy * dy);
            const double xi = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0.0;
            const double runs[2][2] = {{c.x() - xo, c.x() - xi}, {c.x() + xi, c.x() + xo}};
            for (int k = 0; k < 2; ++k) {
                row.from[k] = std::max(box.left(), static_cast<int>(std::floor(runs[k][0] - 0.5))) - box.left();
                row.to[k] = std::min(box.right(), static_cast<int>(std::ceil(runs[k][1] + 0.5))) - box.left();
            }
        }
        for (int k = 0; k < 2; ++k) {
            row.first[k] = count;
            count += std::max(0, row.to[k] - row.from[k] + 1);
        }
    }
}

// The rim's runs and the angle (in turns) and coverage of each of their pixels: only the sweep's
// turn changes between frames, the rest with the window.
struct RimPixels {
    QPointF c;
    double r = -1;
    double half = 0;
    std::vector<Row> rows;
    std::vector<double> turns;
    std::vector<double> coverage;

    bool fits(QPointF at, double radius, double halfWidth) const
    {
        return at.x() == c.x() && at.y() == c.y() && radius == r && halfWidth == half;
    }

    void findPixels(const QRect &box)
    {
        turns.clear();
        coverage.clear();
        for (int y = 0; y < box.height(); ++y) {
            const double dy = y + box.top() + 0.5 - c.y();
            const Row &row = rows[static_cast<std::size_t>(y)];
            for (int k = 0; k < 2; ++k)
                for (int i = row.from[k]; i <= row.to[k]; ++i) {
                    const double dx = i + box.left() + 0.5 - c.x();
                    turns.push_back(angleOf(dy, dx) * turnScale);
                    coverage.push_back(std::clamp(half + 0.5 - std::abs(std::sqrt(dx * dx + dy * dy) - r), 0.0, 1.0));
                }
        }
    }
};

void strokeCircle(QPainter &painter, QPointF centre, double radius, double width, bool solid,
                  QRgb colour, const Sweep *sweep, double rotation)
{
    if (radius <= 0 || width <= 0)
        return;
    const QTransform device = painter.deviceTransform();
    const double extent = 2 * (radius + width) * std::abs(device.m11()) + 4;
    const bool plain = device.type() <= QTransform::TxScale && device.m11() > 0
                       && std::abs(device.m11() - device.m22()) < 1e-9
                       && extent * extent < 16.0 * 1024 * 1024;
    if (!plain) {
        // Rotated, sheared or huge: let the painter stroke it (a shade by angle steps).
        painter.save();
        painter.setBrush(Qt::NoBrush);
        if (solid) {
            painter.setPen(QPen(QColor::fromRgba(colour), width));
            painter.drawEllipse(centre, radius, radius);
        } else {
            constexpr int steps = 90;
            const double step = 2 * std::numbers::pi / steps;
            const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
            for (int i = 0; i < steps; ++i) {
                double at = (i + 0.5) * step / (2 * std::numbers::pi) - rotation / (2 * std::numbers::pi);
                at -= std::floor(at);
                painter.setPen(QPen(QColor::fromRgba((*sweep)[static_cast<std::size_t>(at * sweepSize) % sweepSize]),
                                    width, Qt::SolidLine, Qt::FlatCap));
                painter.drawArc(box, -i * 16 * 360 / steps, -16 * 360 / steps);
            }
        }
        painter.restore();
        return;
    }

    const double scale = device.m11();
    const QPointF c = device.map(centre);
    const double r = radius * scale;
    const double half = width * scale / 2;
    const double outer = r + half + 0.5;  // beyond: no coverage
    const double inner = std::max(0.0, r - half - 0.5);

    const int x0 = static_cast<int>(std::floor(c.x() - outer));
    const int y0 = static_cast<int>(std::floor(c.y() - outer));
    const int x1 = static_cast<int>(std::ceil(c.x() + outer));
    const int y1 = static_cast<int>(std::ceil(c.y() + outer));
    const QRect box(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));

    // A ripple's rows change at every frame; the rim's only with the window, while its sweep turns.
    static std::vector<Row> ripple;
    static RimPixels rim;
    const std::vector<Row> *rowsOf = &ripple;
    const double *turns = nullptr;
    const double *coverages = nullptr;
    if (solid) {
        findRuns(ripple, c, box, outer, inner);
    } else {
        if (!rim.fits(c, r, half)) {
            rim = RimPixels{c, r, half, {}, {}, {}};
            findRuns(rim.rows, c, box, outer, inner);
            rim.findPixels(box);
        }
        rowsOf = &rim.rows;
        turns = rim.turns.data();
        coverages = rim.coverage.data();
    }
    const std::vector<Row> &rows = *rowsOf;

    // The ring is computed and drawn band by band of rows, short enough to be drawn on this
    // thread, and only where it lies: one piece across a band, or one at each side where the
    // hole runs through it. A large ripple's box is mostly empty.
    // One scratch band for every ring: a fresh image each time costs page faults.
    static std::vector<QRgb> scratch;
    const std::size_t needed = static_cast<std::size_t>(box.width()) * unpooledRows;
    if (scratch.size() < needed)
        scratch.resize(needed);
    const double turnOffset = rotation * turnScale;
    const QTransform logical = device.inverted();
    QRect pieces[2];
    for (int top = 0; top < box.height(); top += unpooledRows) {
        const int bottom = std::min(top + unpooledRows, box.height()) - 1;
        int lo[2] = {box.width(), box.width()};
        int hi[2] = {-1, -1};
        for (int y = top; y <= bottom; ++y) {
            const Row &row = rows[static_cast<std::size_t>(y)];
            for (int k = 0; k < 2; ++k) {
                if (row.from[k] > row.to[k])
                    continue;
                lo[k] = std::min(lo[k], row.from[k]);
                hi[k] = std::max(hi[k], row.to[k]);
            }
        }
        if (hi[0] < 0 && hi[1] < 0)
            continue;
        int count = 0;
        if (hi[0] >= 0 && hi[1] >= 0 && lo[1] > hi[0] + 1) {
            pieces[count++] = QRect(QPoint(lo[0], 0), QPoint(hi[0], bottom - top));
            pieces[count++] = QRect(QPoint(lo[1], 0), QPoint(hi[1], bottom - top));
        } else {
            pieces[count++] = QRect(QPoint(std::min(lo[0], lo[1]), 0), QPoint(std::max(hi[0], hi[1]), bottom - top));
        }

        QImage band(reinterpret_cast<uchar *>(scratch.data()), box.width(), bottom - top + 1,
                    box.width() * static_cast<qsizetype>(sizeof(QRgb)), QImage::Format_ARGB32_Premultiplied);
        for (int p = 0; p < count; ++p)
            for (int y = pieces[p].top(); y <= pieces[p].bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb *>(band.scanLine(y)) + pieces[p].left(), pieces[p].width(), QRgb(0));

        for (int y = top; y <= bottom; ++y) {
            const double dy = y + box.top() + 0.5 - c.y();
            const double dy2 = dy * dy;
            const Row &row = rows[static_cast<std::size_t>(y)];
            auto *line = reinterpret_cast<QRgb *>(band.scanLine(y - top));
            for (int k = 0; k < 2; ++k) {
                if (solid) {
                    shadeRun(line, row.from[k], row.to[k], box.left(), c.x(), dy2, r, half, colour);
                    continue;
                }
                const double *turn = turns + row.first[k];
                const double *coverage = coverages + row.first[k];
                for (int i = row.from[k]; i <= row.to[k]; ++i, ++turn, ++coverage) {
                    if (*coverage <= 0)
                        continue;
                    double at = *turn - turnOffset;
                    at -= std::floor(at);
                    line[i] = premultiplied((*sweep)[static_cast<std::size_t>(at * sweepSize) % sweepSize], *coverage);
                }
            }
        }

        // Under scale and translation alone, an image of the scale's pixel ratio lands pixel for
        // pixel; each piece where the whole box's image would put it.
        band.setDevicePixelRatio(scale);
        const QPointF corner = logical.map(QPointF(box.topLeft()));
        for (int p = 0; p < count; ++p) {
            const QRect &piece = pieces[p];
            const QRectF target(corner + QPointF(piece.left(), top) / scale, QSizeF(piece.size()) / scale);
            painter.drawImage(target, band, QRectF(piece));
        }
    }
}

} // namespace

void strokeCircle(QPainter &painter, QPointF centre, double radius, double width,
                  const QColor &colour)
{
    strokeCircle(painter, centre, radius, width, true, colour.rgba(), nullptr, 0);
}

void strokeCircle(QPainter &painter, QPointF centre, double radius, double width,
                  const QGradientStops &stops, double rotation)
{
    Sweep sweep;
    fillSweep(sweep, stops);
    strokeCircle(painter, centre, radius, width, false, 0, &sweep, rotation);
}

} // namespace velto
