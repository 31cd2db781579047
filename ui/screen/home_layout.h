#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace velto {

// Where the scene stands in a screen area of a given size. Every build recomputes it, so a resize
// moves the orb, the astronaut's anchor and the status column together.
struct HomeGeometry {
    double side = 0;        // the orb box's side
    QPointF center;         // the scene centre, which is the orb's centre
    QRectF orbBox;          // the tappable square
    double orbRadius = 0;   // the orb core's radius
    double iconSize = 0;    // the power icon's size
    double statusLeft = 0;  // the status column's edges and top
    double statusRight = 0;
    double statusTop = 0;

    double statusWidth() const { return statusRight - statusLeft; }
};

HomeGeometry homeGeometry(QSizeF area);

} // namespace velto
