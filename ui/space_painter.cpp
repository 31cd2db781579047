/*
 * Draws the animated backdrop: a filled background, a glow around the scene's centre, and stars
 * that move along rays from that centre. The picture is computed afresh from the simulation values
 * and the star list, with no state kept between frames. Space supplies both from its own members,
 * and listen() ties a widget's repaints to the simulation clock.
 */
#include "ui/space_painter.h"

#include "ui/paint_util.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QWidget>

#include <cmath>

namespace velto {

using namespace paint;

void paintSpace(QPainter &painter, const QSizeF &size, const SimValues &sim,
                std::span<const Star> stars)
{
    const double w = size.width();
    const double h = size.height();
    const QPointF m(w / 2, theme::sceneCenterY * h);
    // Half the diagonal, the length of a star's whole path: about 734 for 1280 by 720.
    const double d = std::sqrt(w * w + h * h) / 2;
    const double t = sim.time;
    const double spin = sim.spin;
    const double a = sim.connectedLevel;
    const double b = sim.connectingLevel;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(theme::background));

    // Glow around the orb.
    const double glowRadius = 0.7 * d;
    if (glowRadius > 0) {
        QRadialGradient glow(m, glowRadius);
        QGradientStops stops;
        addRamp(stops, 0.0, withAlpha(theme::orange, a * 0.1 + 0.05 + b * 0.05), 1.0,
                QColor(0, 0, 0, 0), 16);
        glow.setStops(stops);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(m, glowRadius, glowRadius);
    }

    // Stars: one pen reused, its colour and width set per star.
    QPen pen(Qt::SolidPattern, 1.0, Qt::SolidLine, Qt::RoundCap);
    for (const Star &s : stars) {
        double p = s.start + spin * s.speed;
        // Keeps the fraction only, so a star that reaches the end starts again at the centre: 1.2
        // becomes 0.2. Taking the floor keeps the result from 0 up to 1 for negative values too.
        p -= std::floor(p);
        const double c = std::cos(s.angle);
        const double sn = std::sin(s.angle);
        const QPointF pos = m + QPointF(c, sn) * (p * d);
        // Fades in over the first quarter of the path, so a restarted star does not pop up at the
        // centre.
        const double fade = std::min(1.0, 4 * p);
        const double tw = std::sin((s.speed + 1) * t * 1.7 + s.twinkle);
        // A wave of brightness that moves outward as t grows. The negative half is cut off and the
        // fourth power narrows the crest; a scales it wherever it is used.
        const double pulse = std::pow(std::max(0.0, std::sin((t / 1.6 - p * 1.5) * 2 * pi)), 4);
        const double alpha = clamp01(fade * (tw * 0.45 + 0.55) * (s.speed * 0.7 + 0.3)
                                     + a * pulse * 0.5);
        // With a and b both at 1 the second sum is 1.1, so the clamp is needed.
        const double mix = clamp01(s.amber ? a * 0.65 + 0.35 : a * 0.7 + b * 0.4);
        QColor colour = lerpColour(theme::starWhite, s.amber ? theme::amber : theme::orange, mix);
        colour.setAlphaF(static_cast<float>(alpha));
        const double width = s.size * (a * pulse * 1.2 + 1);
        // With b at 1, speed 0.5 and the star 200 from the centre, the tail is 0.5 * (50 + 6) = 28
        // long and points back to the centre. With b at 0 it is 0 and the star is a dot.
        const double streak = b * s.speed * (p * d * 0.25 + 6);
        if (streak > 1.5) {
            pen.setColor(colour);
            pen.setWidthF(width);
            painter.setPen(pen);
            painter.drawLine(pos, pos - QPointF(c, sn) * streak);
        } else {
            // An earlier star may have left the line pen set, which would outline the dot.
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(pos, width / 2, width / 2);
        }
    }
    painter.restore();
}

void Space::paint(QPainter &painter, const QSizeF &size) const
{
    paintSpace(painter, size, m_sim.values(), m_stars);
}

void Space::listen(QWidget *surface) const
{
    // With surface as the context object, the connection ends when the widget is destroyed. Each
    // call adds another connection.
    QObject::connect(&m_sim.clock(), &SceneClock::valueChanged, surface,
                     qOverload<>(&QWidget::update));
}

} // namespace velto
