#include "astro_painter.h"

#include "animation_controller.h"
#include "blur_profile.h"
#include "change_follower.h"
#include "paint_util.h"
#include "picture_cache.h"
#include "theme.h"

#include <QHashFunctions>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

#include <cmath>
#include <optional>
#include <tuple>

namespace velto {

using namespace paint;

namespace {

QPointF lerpPoint(QPointF from, QPointF to, double f)
{
    return from + (to - from) * f;
}

void roundRect(QPainter &p, double l, double t, double r, double b, double radius)
{
    p.drawRoundedRect(QRectF(QPointF(l, t), QPointF(r, b)), radius, radius);
}

} // namespace

void drawAstronaut(QPainter &p, double t)
{
    QLinearGradient suitGradient(QPointF(-30, -30), QPointF(30, 70));
    suitGradient.setColorAt(0, QColor::fromRgba(theme::suitLight));
    suitGradient.setColorAt(1, QColor::fromRgba(theme::suitShade));
    const QBrush suit(suitGradient);
    const QBrush accent(QColor::fromRgba(theme::orange));

    const double legSwing = 3 * std::sin(1.7 * t);
    const double wave = std::sin(2.4 * t);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    p.setBrush(QColor::fromRgba(theme::backpack));
    roundRect(p, -30, -18, 30, 34, 10);
    p.setBrush(suit);
    roundRect(p, -20, 34, -2, 62 + legSwing, 8);
    roundRect(p, 2, 34, 20, 62 - legSwing, 8);
    p.setBrush(accent);
    roundRect(p, -21, 56 + legSwing, -1, 68 + legSwing, 6);
    roundRect(p, 1, 56 - legSwing, 21, 68 - legSwing, 6);
    p.setBrush(suit);
    roundRect(p, -24, -20, 24, 40, 14);
    p.setBrush(QColor::fromRgba(theme::chestPanel));
    roundRect(p, -12, -4, 12, 14, 4);
    p.setBrush(accent);
    p.drawEllipse(QPointF(-5, 5), 2.2, 2.2);
    p.setBrush(withAlpha(theme::amber, std::sin(4 * t) * 0.5 + 0.5));
    p.drawEllipse(QPointF(5, 5), 2.2, 2.2);

    const QPointF leftHand(-38, wave * 3 + 14);
    const QPointF rightHand(40, wave * 10 - 14);
    p.setPen(QPen(QColor::fromRgba(theme::sleeve), 13, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-22, -10), leftHand);
    p.drawLine(QPointF(22, -10), rightHand);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(leftHand, 7.5, 7.5);
    p.drawEllipse(rightHand, 7.5, 7.5);

    p.setBrush(suit);
    p.drawEllipse(QPointF(0, -38), 27, 27);
    QLinearGradient visor(QPointF(-15, -57), QPointF(15, -17));
    visor.setColorAt(0, QColor::fromRgba(theme::visorTop));
    visor.setColorAt(1, QColor::fromRgba(theme::visorBottom));
    p.setBrush(visor);
    roundRect(p, -15, -57, 15, -17, 15);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(theme::orange, 0.75), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Qt: 1/16 degree, counter-clockwise; the glint runs from 189° clockwise over 108°.
    p.drawArc(QRectF(QPointF(-13, -54), QPointF(5, -28)), -189 * 16, -108 * 16);
    p.restore();
}

namespace {

bool shows(double astro)
{
    return astro > 0.001;
}

// Where the figure stands at one frame; painting and the repaint area both read it.
struct Pose {
    double e = 0;  // the flight, eased
    QPointF entry;
    QPointF rest;
    QPointF pos;
    double rotation = 0;
    double scale = 0;
    QPointF anchor;   // the tether's end on the orb's rim
    QPointF control;  // the tether's sag
    QPointF end;      // the tether's end at the figure
};

Pose pose(const QSizeF &size, double t, double astro, QPointF center, double orbRadius)
{
    Pose p;
    p.e = easeOutCubic(astro);
    const double w = size.width();
    p.rest = center + QPointF(std::clamp(w * 0.5 - 80, 90.0, 190.0), -135);
    p.entry = QPointF(w + 120, -120);
    p.pos = lerpPoint(p.entry, p.rest, p.e)
            + QPointF(8 * std::sin(0.7 * t), 10 * std::sin(1.1 * t)) * p.e;
    p.rotation = 0.15 * std::sin(0.6 * t) + (1 - p.e) * 2 * pi * 1.5;
    p.scale = (p.e * 0.5 + 0.5) * 0.8;
    const QPointF toAstro = p.pos - center;
    const double length = std::hypot(toAstro.x(), toAstro.y());
    p.anchor = length > 0 ? center + toAstro / length * orbRadius : center;
    p.control = QPointF((p.anchor.x() + p.pos.x()) / 2,
                        (p.anchor.y() + p.pos.y()) / 2 + 40 + std::sin(1.3 * t) * 10);
    p.end = QPointF(p.pos.x(), p.pos.y() + 10 * p.scale);
    return p;
}

// The figure's farthest point from its origin in its own units (a hand's edge, a boot's
// corner), with the sleeves' round caps inside the hands.
constexpr double figureReach = 86;
constexpr double glowRadius = 75;

// The glow follows the figure a fraction of a pixel a frame; kept at whole pixels it changes only
// when it steps a pixel, and between its steps the figure's box repaints alone.
QPointF glowCentre(const Pose &p)
{
    return QPointF(std::round(p.pos.x()), std::round(p.pos.y()));
}

double glowAlpha(const Pose &p)
{
    return 0.16 * p.e;
}

QRectF glowBounds(const Pose &p)
{
    return blurredDiscBounds(glowCentre(p), glowRadius, theme::astroGlowSigma);
}

// The tether, the figure and, in flight, the trail.
QRectF figureBounds(const Pose &p)
{
    const double figure = figureReach * p.scale;
    QRectF bounds(p.pos - QPointF(figure, figure), p.pos + QPointF(figure, figure));
    // A quadratic curve stays inside the triangle of its three points; the pen is 2 wide.
    bounds |= QRectF(p.anchor, p.control).normalized().adjusted(-2, -2, 2, 2);
    bounds |= QRectF(p.control, p.end).normalized().adjusted(-2, -2, 2, 2);
    if (p.e < 1)
        bounds |= QRectF(lerpPoint(p.entry, p.rest, std::max(0.0, p.e - 0.035 * 9)),
                         lerpPoint(p.entry, p.rest, p.e)).normalized().adjusted(-8, -8, 8, 8);
    return bounds.adjusted(-1, -1, 1, 1);
}

void drawGlow(QPainter &painter, const Pose &at)
{
    static BlurredDisc glow;  // one astronaut is on the screen
    glow.paint(painter, glowCentre(at), glowRadius, theme::astroGlowSigma, theme::orange, glowAlpha(at));
}

// The tether and the figure at one pose (no glow, no trail).
void drawFigure(QPainter &painter, const Pose &at, double t)
{
    // Tether from the orb's rim, sagging under the figure.
    QPainterPath tether(at.anchor);
    tether.quadTo(at.control, at.end);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(theme::amber, at.e * 0.55), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(tether);

    painter.save();
    painter.translate(at.pos);
    painter.rotate(degrees(at.rotation));
    painter.scale(at.scale, at.scale);
    drawAstronaut(painter, t);
    painter.restore();
}

} // namespace

void paintAstro(QPainter &painter, const QSizeF &size, const SimValues &sim, double astro,
                QPointF center, double orbRadius)
{
    if (!shows(astro))
        return;
    const double t = sim.time;
    const Pose at = pose(size, t, astro, center, orbRadius);
    const double e = at.e;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    if (e < 1) {
        // Trail along the straight path, fading as the astronaut arrives.
        for (int i = 1; i <= 9; ++i) {
            const double ei = std::max(0.0, e - 0.035 * i);
            const double radius = (1 - i / 10.0) * 7;
            painter.setBrush(withAlpha(theme::orange, (1 - e) * 0.5 * (1 - i / 10.0)));
            painter.drawEllipse(lerpPoint(at.entry, at.rest, ei), radius, radius);
        }
        drawGlow(painter, at);
        drawFigure(painter, at, t);
    } else {
        // Afloat, the figure moves at every second frame while the orb's ripples repaint it at
        // every frame: a pose is rasterised once and blended from then on. One astronaut is on
        // the screen.
        drawGlow(painter, at);
        static PictureCache picture;
        const quint64 key = qHashMulti(0, t, center.x(), center.y(), orbRadius, size.width());
        picture.paint(painter, figureBounds(at), key, [&](QPainter &p) { drawFigure(p, at, t); });
    }
    painter.restore();
}

QRegion astroChange(const QSizeF &size, QPointF center, double orbRadius, const AstroFrame &before,
                    const AstroFrame &now)
{
    QRegion change;
    std::optional<Pose> poses[2];
    for (int i = 0; i < 2; ++i) {
        const AstroFrame &frame = i == 0 ? before : now;
        if (shows(frame.astro)) {
            poses[i] = pose(size, frame.sim.time, frame.astro, center, orbRadius);
            change += figureBounds(*poses[i]).toAlignedRect();
        }
    }
    auto glowLook = [](const std::optional<Pose> &p) {
        return p ? std::tuple(true, glowCentre(*p), blurredDiscLevel(glowAlpha(*p)))
                 : std::tuple(false, QPointF(), 0);
    };
    if (glowLook(poses[0]) != glowLook(poses[1]))
        for (const std::optional<Pose> &p : poses)
            if (p)
                change += glowBounds(*p).toAlignedRect();
    return change;
}

Astro::Astro(const Sim &sim, const AnimationController &astro, QPointF center, double orbRadius)
    : Astro(AstroFrame{sim.values(), astro.value()}, center, orbRadius)
{
}

void Astro::paint(QPainter &painter, const QSizeF &size) const
{
    paintAstro(painter, size, m_shown.sim, m_shown.astro, m_center, m_orbRadius);
}

Astro::Follower *Astro::listen(const Sim &sim, const AnimationController &astro, QWidget *surface,
                               std::function<Anchor()> anchor, TickRepaint *repaint)
{
    auto *follower = new Follower(
        surface, [&sim, &astro] { return AstroFrame{sim.values(), astro.value()}; },
        [surface, anchor = std::move(anchor)](const AstroFrame &before, const AstroFrame &now) {
            const Anchor at = anchor ? anchor() : Anchor{QRectF(surface->rect()).center(), 0};
            return astroChange(QSizeF(surface->size()), at.center, at.orbRadius, before, now);
        },
        repaint);
    QObject::connect(&sim.clock(), &SceneClock::valueChanged, follower, &Follower::follow);
    QObject::connect(&astro, &AnimationController::valueChanged, follower, &Follower::follow);
    return follower;
}

} // namespace velto
