/*
 * Works out the scene's geometry from the area's size and the theme's ratios; the orb's side and
 * centre come first because its box, radius, icon and the status top build on them.
 */
#include "home_layout.h"

#include "theme.h"

#include <algorithm>

namespace velto {

HomeGeometry homeGeometry(QSizeF area)
{
    const double w = area.width();
    const double h = area.height();
    HomeGeometry g;
    // The tightest limit wins: width in a narrow area, height in a low one, orbSideMax in a large
    // one.
    g.side = std::min({theme::orbSideOfWidth * w, theme::orbSideOfHeight * h, theme::orbSideMax});
    g.center = QPointF(w / 2, theme::sceneCenterY * h);
    g.orbBox = QRectF(g.center.x() - g.side / 2, g.center.y() - g.side / 2, g.side, g.side);
    g.orbRadius = theme::orbCoreOfSide * g.side;
    g.iconSize = theme::powerIconOfSide * g.side;
    g.statusLeft = theme::statusMargin;
    g.statusRight = w - theme::statusMargin;
    g.statusTop = g.center.y() + g.side / 2 + theme::statusGapBelowOrb;
    return g;
}

} // namespace velto
