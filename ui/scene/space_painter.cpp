#include "space_painter.h"

#include "dither.h"
#include "paint_util.h"
#include "theme.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velto {

using namespace paint;

namespace {

// Fill and glow change only with the size and the glow's alpha, yet filling the glow over the
// screen is the dearest thing in the scene. Per size, each pixel's share of the glow is kept;
// the fill with the glow at an alpha is composed from it and kept until size or alpha changes.
// The glow spans hundreds of pixels with a few dozen levels of red: rounded plainly it shows
// rings, so the composition adds a fixed noise of up to one level before rounding.
struct Backdrop {
    QSize pixels;
    qreal dpr = 0;
    std::vector<float> share;  // 1 - distance / radius per device pixel, 0 beyond the glow
    QImage composed;           // fill and glow at `level`
    int level = -1;
};

// Alpha steps of the composite. The brightest glow channel is 255 × alpha, so rounding the alpha
// to 1/256 moves no channel by more than half a level, and a change of level (a recomposition)
// happens at most 39 times over the whole range.
constexpr double glowLevels = 256.0;

void compose(Backdrop &cache, double alpha)
{
    const QColor bg = QColor::fromRgba(theme::background);
    const QColor glow = QColor::fromRgba(theme::orange);
    const float x = static_cast<float>(alpha);
    const float b[3] = {float(bg.red()), float(bg.green()), float(bg.blue())};
    const float g[3] = {float(glow.red()), float(glow.green()), float(glow.blue())};
    const QRgb plain = bg.rgb();
    const int w = cache.pixels.width();
    for (int y = 0; y < cache.pixels.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(cache.composed.scanLine(y));
        const float *share = cache.share.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int i = 0; i < w; ++i) {
            const float q = share[i];
            if (q <= 0 || x <= 0) {
                line[i] = plain;
                continue;
            }
            // The gradient mixes orange at `alpha` into transparent black, colour and alpha alike:
            // at share q its colour is orange × q with alpha × q, laid over the fill.
            const float a = x * q;
            const float n = ditherAt(i, y);
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = std::clamp(static_cast<int>(std::lround(g[k] * q * a + b[k] * (1 - a) + n)), 0, 255);
            line[i] = qRgb(c[0], c[1], c[2]);
        }
    }
}

const QImage &backdrop(const QSizeF &size, qreal dpr, double glowAlpha)
{
    static Backdrop cache;
    const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)),
                       static_cast<int>(std::ceil(size.height() * dpr)));
    if (pixels != cache.pixels || dpr != cache.dpr) {
        cache.pixels = pixels;
        cache.dpr = dpr;
        cache.level = -1;
        const double w = size.width();
        const double h = size.height();
        const double cx = w / 2 * dpr;
        const double cy = theme::sceneCenterY * h * dpr;
        const double radius = 0.7 * std::sqrt(w * w + h * h) / 2 * dpr;
        cache.share.assign(static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height()), 0.0f);
        if (radius > 0) {
            for (int y = 0; y < pixels.height(); ++y)
                for (int x = 0; x < pixels.width(); ++x) {
                    const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                    cache.share[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width()) + static_cast<std::size_t>(x)]
                        = static_cast<float>(std::max(0.0, 1.0 - d / radius));
                }
        }
        cache.composed = QImage(pixels, QImage::Format_RGB32);
        cache.composed.setDevicePixelRatio(dpr);
    }
    const int level = static_cast<int>(std::lround(clamp01(glowAlpha) * glowLevels));
    if (level != cache.level) {
        cache.level = level;
        compose(cache, level / glowLevels);
    }
    return cache.composed;
}

} // namespace

void paintSpace(QPainter &painter, const QSizeF &size, const SimValues &sim,
                std::span<const Star> stars, const QRegion &starFree)
{
    const double w = size.width();
    const double h = size.height();
    const QPointF m(w / 2, theme::sceneCenterY * h);
    const double d = std::sqrt(w * w + h * h) / 2;
    const double t = sim.time;
    const double spin = sim.spin;
    const double a = sim.connectedLevel;
    const double b = sim.connectingLevel;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    painter.drawImage(QPointF(0, 0), backdrop(size, dpr, a * 0.1 + 0.05 + b * 0.05));

    if (!starFree.isEmpty())
        painter.setClipRegion(QRegion(QRectF(QPointF(0, 0), size).toAlignedRect()) - starFree,
                              Qt::IntersectClip);
    // Stars: one pen reused, its colour and width set per star.
    QPen pen(Qt::SolidPattern, 1.0, Qt::SolidLine, Qt::RoundCap);
    for (const Star &s : stars) {
        double p = s.start + spin * s.speed;
        p -= std::floor(p);
        const double c = std::cos(s.angle);
        const double sn = std::sin(s.angle);
        const QPointF pos = m + QPointF(c, sn) * (p * d);
        const double fade = std::min(1.0, 4 * p);
        const double tw = std::sin((s.speed + 1) * t * 1.7 + s.twinkle);
        const double pulse = std::pow(std::max(0.0, std::sin((t / 1.6 - p * 1.5) * 2 * pi)), 4);
        const double alpha = clamp01(fade * (tw * 0.45 + 0.55) * (s.speed * 0.7 + 0.3)
                                     + a * pulse * 0.5);
        const double mix = clamp01(s.amber ? a * 0.65 + 0.35 : a * 0.7 + b * 0.4);
        QColor colour = lerpColour(theme::starWhite, s.amber ? theme::amber : theme::orange, mix);
        colour.setAlphaF(static_cast<float>(alpha));
        const double width = s.size * (a * pulse * 1.2 + 1);
        const double streak = b * s.speed * (p * d * 0.25 + 6);
        if (streak > 1.5) {
            pen.setColor(colour);
            pen.setWidthF(width);
            painter.setPen(pen);
            painter.drawLine(pos, pos - QPointF(c, sn) * streak);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(pos, width / 2, width / 2);
        }
    }
    painter.restore();
}

void Space::paint(QPainter &painter, const QSizeF &size, const QRegion &starFree) const
{
    paintSpace(painter, size, m_sim.values(), m_stars, starFree);
}

void Space::listen(const Sim &sim, QWidget *surface)
{
    QObject::connect(&sim.clock(), &SceneClock::valueChanged, surface,
                     qOverload<>(&QWidget::update));
}

} // namespace velto
