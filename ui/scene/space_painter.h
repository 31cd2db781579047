#pragma once

#include "change_follower.h"
#include "scene_model.h"

#include <QRegion>
#include <QSizeF>

#include <functional>
#include <span>
#include <vector>

class QPainter;
class QWidget;

namespace velto {

// The backdrop over the whole screen: fill, glow around the scene centre, the drifting stars.
// A pure function of its inputs; nothing is kept between paints. No star shows inside
// `starFree`: the see-through text boxes stand there, and a star beside a Persian letter reads
// like one of its dots. `area` is the part being repainted (empty: all of it).
void paintSpace(QPainter &painter, const QSizeF &size, const SimValues &sim,
                std::span<const Star> stars, const QRegion &starFree = {}, const QRegion &area = {});

// Every pixel paintSpace may draw differently at `now` than at `before`: where the stars were
// and are (outside `starFree`), or everything when the glow behind them changed.
QRegion spaceChange(const QSizeF &size, const SimValues &before, const SimValues &now,
                    std::span<const Star> stars, const QRegion &starFree = {});

// The backdrop painter of the screen: borrows the star list and paints them at one moment.
class Space {
public:
    Space(const SimValues &shown, const std::vector<Star> &stars) : m_shown(shown), m_stars(stars) {}
    Space(const Sim &sim, const std::vector<Star> &stars) : Space(sim.values(), stars) {}

    void paint(QPainter &painter, const QSizeF &size, const QRegion &starFree = {}, const QRegion &area = {}) const;

    using Follower = ChangeFollower<SimValues>;
    // Repaints `surface` (the whole screen) where the backdrop changes at each tick of the model;
    // `starFree` gives the region the screen paints without stars. The stars move slowly: the
    // returned follower's stride may space their frames out, and the surface then paints at the
    // follower's shown() moment. With `repaint`, the change is painted through it at the tick's end.
    static Follower *listen(const Sim &sim, const std::vector<Star> &stars, QWidget *surface,
                            std::function<QRegion()> starFree = {}, TickRepaint *repaint = nullptr);

private:
    SimValues m_shown;
    const std::vector<Star> &m_stars;
};

} // namespace velto
