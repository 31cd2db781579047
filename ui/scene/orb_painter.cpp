#include "orb_painter.h"

#include "animation_controller.h"
#include "blur_profile.h"
#include "change_follower.h"
#include "dot.h"
#include "paint_util.h"
#include "picture_cache.h"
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

double haloAlpha(const SimValues &sim)
{
    return 0.22 * sim.connectedLevel + 0.08 + (0.5 * std::sin(1.2 * sim.time) + 0.5) * 0.06
           + 0.12 * sim.connectingLevel;
}

bool rippling(const SimValues &sim)
{
    return sim.connectedLevel > 0.01;
}

bool spinning(const SimValues &sim)
{
    return sim.connectingLevel > 0.02;
}

bool flashing(double flash)
{
    return flash > 0 && flash < 1;
}

// How far from the centre the parts that move at every frame reach: the rim, the orbiting dots,
// and, while they show, the ripples, the flash ring and the spinner arcs; a pixel of
// antialiasing and a pixel of rounding beyond.
double movingReach(const QSizeF &size, const SimValues &sim, double flash)
{
    const double w = size.width();
    const double r = theme::orbCoreOfSide * w;
    double reach = r + 6 + 4.2;
    if (rippling(sim))
        for (int i = 0; i < 2; ++i)
            reach = std::max(reach, r + fract(0.5 * i + sim.time / 1.6) * w * 0.55 + 1);
    if (flashing(flash))
        reach = std::max(reach, r + w * flash * 0.9 + ((1 - flash) * 4 + 1) / 2);
    if (spinning(sim))
        reach = std::max(reach, r + 12 + 9 * 2 + 1);
    return reach + 2;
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

    // 1. Halo: a blurred disc, drawn as a gradient that follows its profile. One orb is on the
    // screen.
    {
        static BlurredDisc halo;
        halo.paint(painter, m, 1.35 * r, theme::haloSigma, theme::orange, haloAlpha(sim));
    }

    // 2. Ripples.
    if (rippling(sim)) {
        for (int i = 0; i < 2; ++i) {
            const double ph = fract(0.5 * i + t / 1.6);
            strokeCircle(painter, m, r + ph * w * 0.55, 2.0,
                         withAlpha(theme::orange, (1 - ph) * 0.5 * a));
        }
    }

    // 3. Flash ring.
    if (flashing(v))
        strokeCircle(painter, m, r + w * v * 0.9, (1 - v) * 4 + 1,
                     withAlpha(theme::amber, (1 - v) * 0.9));

    // 4. Core: a gradient between the idle and the lit colours at the connected level. Drawn as
    // the lit picture laid over the idle one at that level, not as a gradient of the mixed
    // colours: Qt keeps a table of 12 KB for each of the last 60 gradients it filled, and a
    // connect passes through a couple of hundred mixes. At either end only that end's picture
    // shows, as the gradient of its own colours. One orb is on the screen.
    {
        const QColor inner = lerpColour(theme::orbInnerIdle, theme::orbInnerOn, a);
        const QColor outer = lerpColour(theme::orbOuterIdle, theme::orbOuterOn, a);
        const bool idle = inner.rgba() == theme::orbInnerIdle && outer.rgba() == theme::orbOuterIdle;
        const bool lit = inner.rgba() == theme::orbInnerOn && outer.rgba() == theme::orbOuterOn;
        const QRectF place(m.x() - r - 1, m.y() - r - 1, 2 * r + 2, 2 * r + 2);
        auto paintCore = [&](PictureCache &picture, QRgb in, QRgb out) {
            picture.paint(painter, place, (quint64(in) << 32) | out, [&](QPainter &p) {
                QRadialGradient core(m + QPointF(-0.3 * r, -0.4 * r), 2 * r);
                core.setColorAt(0, QColor::fromRgba(in));
                core.setColorAt(1, QColor::fromRgba(out));
                p.setPen(Qt::NoPen);
                p.setBrush(core);
                p.drawEllipse(m, r, r);
            });
        };
        static PictureCache idlePicture, litPicture;
        if (!lit)
            paintCore(idlePicture, theme::orbInnerIdle, theme::orbOuterIdle);
        if (!idle) {
            painter.save();
            if (!lit)
                painter.setOpacity(a);
            paintCore(litPicture, theme::orbInnerOn, theme::orbOuterOn);
            painter.restore();
        }
    }

    // 5. Rim: a sweep gradient turned by the current rate times the whole time (not a phase).
    {
        const QColor faint = withAlpha(theme::orange, 0.1);
        const QGradientStops sweep = {{0.0, faint}, {0.5, QColor::fromRgba(theme::amber)},
                                      {1.0, faint}};
        strokeCircle(painter, m, r, 2.5, sweep, std::remainder((5 * b + 0.7) * t, 2 * pi));
    }

    // 6. Spinner arcs.
    if (spinning(sim)) {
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
    for (int i = 0; i < 14; ++i) {
        const double theta = t * (4 * b + 0.8) - 0.09 * i;
        const double radius = 4.2 - 0.28 * i;
        fillDot(painter, m + QPointF(std::cos(theta), std::sin(theta)) * (r + 6), radius,
                withAlpha(i == 0 ? theme::white : theme::amber, (1 - i / 14.0) * 0.9));
    }
    painter.restore();
}

QRegion orbChange(const QRectF &box, const OrbFrame &before, const OrbFrame &now)
{
    const QSizeF size = box.size();
    const double r = theme::orbCoreOfSide * size.width();
    if (r <= 0)
        return {};
    const QPointF m = box.center();
    auto square = [m](double half) {
        return QRectF(m.x() - half, m.y() - half, 2 * half, 2 * half).toAlignedRect();
    };
    QRegion change = square(std::max(movingReach(size, before.sim, before.flash),
                                      movingReach(size, now.sim, now.flash)));
    if (blurredDiscLevel(haloAlpha(before.sim)) != blurredDiscLevel(haloAlpha(now.sim)))
        change += blurredDiscBounds(m, 1.35 * r, theme::haloSigma).toAlignedRect();
    return change;
}

void Orb::paint(QPainter &painter, const QSizeF &size) const
{
    paintOrb(painter, size, m_sim.values(), m_flash.value());
}

void Orb::listen(const Sim &sim, const AnimationController &flash, QWidget *surface,
                 std::function<QRectF()> box, TickRepaint *repaint)
{
    if (!box)
        box = [surface] { return QRectF(surface->rect()); };
    using Follower = ChangeFollower<OrbFrame>;
    auto *follower = new Follower(
        surface, [&sim, &flash] { return OrbFrame{sim.values(), flash.value()}; },
        [box = std::move(box)](const OrbFrame &before, const OrbFrame &now) {
            return orbChange(box(), before, now);
        },
        repaint);
    QObject::connect(&sim.clock(), &SceneClock::valueChanged, follower, &Follower::follow);
    QObject::connect(&flash, &AnimationController::valueChanged, follower, &Follower::follow);
}

} // namespace velto
