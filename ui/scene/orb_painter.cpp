#include "orb_painter.h"

#include "animation_controller.h"
#include "blur_profile.h"
#include "paint_util.h"
#include "ring.h"
#include "theme.h"

#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QWidget>

#include <cmath>

namespace velto {

using namespace paint;

namespace {

// Qt counts arc angles in 1/16 degree counter-clockwise; ours are radians clockwise.
int arcAngle(double radians)
{
    return static_cast<int>(std::lround(-degrees(std::remainder(radians, 2 * pi)) * 16));
}

double fract(double x)
{
    return x - std::floor(x);
}

} // namespace

void paintOrb(QPainter &painter, const QSizeF &size, const SimValues &sim, double flash)
{
    const double w = size.width();
    const QPointF m(w / 2, size.height() / 2);
    const double r = theme::orbCoreOfSide * w;
    const double t = sim.time;
    const double a = sim.connectedLevel;
    const double b = sim.connectingLevel;
    const double v = flash;
    if (r <= 0)
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    // 1. Halo: a blurred disc, drawn as a gradient that follows its profile.
    {
        const double alpha = 0.22 * a + 0.08 + (0.5 * std::sin(1.2 * t) + 0.5) * 0.06 + 0.12 * b;
        drawBlurredDisc(painter, m, 1.35 * r, theme::haloSigma, theme::orange, alpha);
    }

    // 2. Ripples.
    if (a > 0.01) {
        for (int i = 0; i < 2; ++i) {
            const double ph = fract(0.5 * i + t / 1.6);
            strokeCircle(painter, m, r + ph * w * 0.55, 2.0,
                         withAlpha(theme::orange, (1 - ph) * 0.5 * a));
        }
    }

    // 3. Flash ring.
    if (v > 0 && v < 1)
        strokeCircle(painter, m, r + w * v * 0.9, (1 - v) * 4 + 1,
                     withAlpha(theme::amber, (1 - v) * 0.9));

    // 4. Core.
    {
        QRadialGradient core(m + QPointF(-0.3 * r, -0.4 * r), 2 * r);
        core.setColorAt(0, lerpColour(theme::orbInnerIdle, theme::orbInnerOn, a));
        core.setColorAt(1, lerpColour(theme::orbOuterIdle, theme::orbOuterOn, a));
        painter.setPen(Qt::NoPen);
        painter.setBrush(core);
        painter.drawEllipse(m, r, r);
        painter.setBrush(Qt::NoBrush);
    }

    // 5. Rim: a sweep gradient turned by the current rate times the whole time (not a phase).
    {
        const QColor faint = withAlpha(theme::orange, 0.1);
        const QGradientStops sweep = {{0.0, faint}, {0.5, QColor::fromRgba(theme::amber)},
                                      {1.0, faint}};
        strokeCircle(painter, m, r, 2.5, sweep, std::remainder((5 * b + 0.7) * t, 2 * pi));
    }

    // 6. Spinner arcs.
    if (b > 0.02) {
        QPen pen(Qt::SolidPattern, 2.0, Qt::SolidLine, Qt::RoundCap);
        for (int i = 0; i < 3; ++i) {
            const double radius = r + 12 + 9 * i;
            const double start = (i % 2 == 0 ? 1 : -1) * (i + 2) * t;
            pen.setColor(withAlpha(theme::amber, (0.8 - 0.2 * i) * b));
            painter.setPen(pen);
            painter.drawArc(QRectF(m.x() - radius, m.y() - radius, 2 * radius, 2 * radius),
                            arcAngle(start), arcAngle(0.7 * pi));
        }
    }

    // 7. Orbiting dots, the white head first.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 14; ++i) {
        const double theta = t * (4 * b + 0.8) - 0.09 * i;
        const double radius = 4.2 - 0.28 * i;
        painter.setBrush(withAlpha(i == 0 ? theme::white : theme::amber, (1 - i / 14.0) * 0.9));
        painter.drawEllipse(m + QPointF(std::cos(theta), std::sin(theta)) * (r + 6), radius, radius);
    }
    painter.restore();
}

void Orb::paint(QPainter &painter, const QSizeF &size) const
{
    paintOrb(painter, size, m_sim.values(), m_flash.value());
}

void Orb::listen(const Sim &sim, const AnimationController &flash, QWidget *surface)
{
    QObject::connect(&sim.clock(), &SceneClock::valueChanged, surface,
                     qOverload<>(&QWidget::update));
    QObject::connect(&flash, &AnimationController::valueChanged, surface,
                     qOverload<>(&QWidget::update));
}

} // namespace velto
