#include "space_painter.h"

#include "paint_util.h"
#include "theme.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QWidget>

#include <cmath>

namespace velto {

using namespace paint;

namespace {

// Fill and glow change only with the size and the glow's alpha, yet filling the glow's gradient
// over the screen is the dearest thing in the scene. The glow is rendered once per size at full
// alpha; its colour ramp scales linearly with the alpha, so the fill plus the glow drawn at the
// alpha as opacity gives the same pixels. That composite is kept until size or alpha changes.
struct Backdrop {
    QSize pixels;
    qreal dpr = 0;
    QImage glow;      // at alpha 1
    QImage composed;  // fill and glow at `level`
    int level = -1;
};

// Alpha steps of the composite. The brightest glow channel is 255 × alpha, so rounding the alpha
// to 1/256 moves no channel by more than half a level, and a change of level (a recomposition,
// about as dear as the gradient itself) happens at most 39 times over the whole range.
constexpr double glowLevels = 256.0;

const QImage &backdrop(const QSizeF &size, qreal dpr, double glowAlpha)
{
    static Backdrop cache;
    const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)),
                       static_cast<int>(std::ceil(size.height() * dpr)));
    if (pixels != cache.pixels || dpr != cache.dpr) {
        cache.pixels = pixels;
        cache.dpr = dpr;
        cache.level = -1;
        cache.glow = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cache.glow.setDevicePixelRatio(dpr);
        cache.glow.fill(Qt::transparent);
        const double w = size.width();
        const double h = size.height();
        const QPointF m(w / 2, theme::sceneCenterY * h);
        const double radius = 0.7 * std::sqrt(w * w + h * h) / 2;
        if (radius > 0) {
            QPainter p(&cache.glow);
            p.setRenderHint(QPainter::Antialiasing);
            QRadialGradient glow(m, radius);
            QGradientStops stops;
            addRamp(stops, 0.0, QColor::fromRgba(theme::orange), 1.0, QColor(0, 0, 0, 0), 16);
            glow.setStops(stops);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(m, radius, radius);
        }
        cache.composed = QImage(pixels, QImage::Format_RGB32);
        cache.composed.setDevicePixelRatio(dpr);
    }
    const int level = static_cast<int>(std::lround(clamp01(glowAlpha) * glowLevels));
    if (level != cache.level) {
        cache.level = level;
        cache.composed.fill(QColor::fromRgba(theme::background));
        QPainter p(&cache.composed);
        p.setOpacity(level / glowLevels);
        p.drawImage(QPointF(0, 0), cache.glow);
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

void Space::listen(QWidget *surface) const
{
    QObject::connect(&m_sim.clock(), &SceneClock::valueChanged, surface,
                     qOverload<>(&QWidget::update));
}

} // namespace velto
