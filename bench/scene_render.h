/*
 * Paints one frame into an image the caller has allocated, its size setting the layout, through a
 * single painter that the three layers share.
 */
#pragma once

// The three scene painters stacked as the home screen stacks them, into one image.

#include "astro_painter.h"
#include "orb_painter.h"
#include "space_painter.h"
#include "theme.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <span>

namespace velto::bench {

struct SceneInputs {
    SimValues sim;
    double flash = 0;
    double astro = 0;
};

inline void renderScene(QImage &image, const SceneInputs &in, std::span<const Star> stars)
{
    const QSizeF size = image.size();
    const double w = size.width();
    const double h = size.height();
    const double side = std::min({theme::orbSideOfWidth * w, theme::orbSideOfHeight * h,
                                  theme::orbSideMax});
    const QPointF center(w / 2, theme::sceneCenterY * h);

    QPainter p(&image);
    paintSpace(p, size, in.sim, stars);
    // Takes the centre in image coordinates, so it must come before the translate below.
    paintAstro(p, size, in.sim, in.astro, center, theme::orbCoreOfSide * side);
    // Puts the origin at the orb square's top left: with w 1280 and side 400, x starts at 440.
    p.translate(center - QPointF(side / 2, side / 2));
    paintOrb(p, QSizeF(side, side), in.sim, in.flash);
}

} // namespace velto::bench
