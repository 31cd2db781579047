#pragma once

#include "change_follower.h"
#include "scene_model.h"

#include <QPointF>
#include <QRegion>
#include <QSizeF>

#include <functional>

class QPainter;
class QWidget;

namespace velto {

class AnimationController;

// The astronaut with its trail, glow and tether, over the whole screen (`size`). `astro` is the
// astronaut controller's raw value (the curve is applied here); `center` is the orb's centre in
// screen coordinates and `orbRadius` the orb core's radius. Draws nothing while astro <= 0.001.
void paintAstro(QPainter &painter, const QSizeF &size, const SimValues &sim, double astro,
                QPointF center, double orbRadius);

// The figure alone in its own units, at the origin, unrotated and unscaled.
void drawAstronaut(QPainter &painter, double t);

// What paintAstro reads at one paint.
struct AstroFrame {
    SimValues sim;
    double astro = 0;
};

// Every pixel paintAstro may draw differently at `now` than at `before`.
QRegion astroChange(const QSizeF &size, QPointF center, double orbRadius, const AstroFrame &before,
                    const AstroFrame &now);

class Astro {
public:
    // Where the astronaut's tether is anchored: the orb's centre and core radius in the surface.
    struct Anchor {
        QPointF center;
        double orbRadius = 0;
    };

    Astro(const AstroFrame &shown, QPointF center, double orbRadius)
        : m_shown(shown), m_center(center), m_orbRadius(orbRadius) {}
    Astro(const Sim &sim, const AnimationController &astro, QPointF center, double orbRadius);

    void paint(QPainter &painter, const QSizeF &size) const;

    using Follower = ChangeFollower<AstroFrame>;
    // Repaints `surface` (the whole screen) where the astronaut changes, on every change of the
    // clock or of the astronaut value; `anchor` gives the orb's place (the surface's centre when
    // empty). Afloat it moves slowly: the returned follower's stride may space its frames out,
    // and the surface then paints at the follower's shown() frame. With `repaint`, the change is
    // painted through it at the tick's end.
    static Follower *listen(const Sim &sim, const AnimationController &astro, QWidget *surface,
                            std::function<Anchor()> anchor = {}, TickRepaint *repaint = nullptr);

private:
    AstroFrame m_shown;
    QPointF m_center;
    double m_orbRadius;
};

} // namespace velto
