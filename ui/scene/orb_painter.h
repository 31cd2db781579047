#pragma once

#include "scene_model.h"

#include <QRectF>
#include <QRegion>
#include <QSizeF>

#include <functional>

class QPainter;
class QWidget;

namespace velto {

class AnimationController;
class TickRepaint;

// The power orb, centred in a box of `size` (the orb's square); halo, ripples and the flash ring
// spill beyond the box, nothing is clipped. `flash` is the flash controller's value.
void paintOrb(QPainter &painter, const QSizeF &size, const SimValues &sim, double flash);

// What paintOrb reads at one paint.
struct OrbFrame {
    SimValues sim;
    double flash = 0;
};

// Every pixel the orb painted into `box` may draw differently at `now` than at `before`.
QRegion orbChange(const QRectF &box, const OrbFrame &before, const OrbFrame &now);

class Orb {
public:
    Orb(const Sim &sim, const AnimationController &flash) : m_sim(sim), m_flash(flash) {}

    void paint(QPainter &painter, const QSizeF &size) const;
    // Repaints `surface` where the orb changes, on every change of the clock or of the flash
    // value. `box` gives the orb's square in the surface (the whole surface when empty); with
    // `repaint`, the change is painted through it at the tick's end.
    static void listen(const Sim &sim, const AnimationController &flash, QWidget *surface,
                       std::function<QRectF()> box = {}, TickRepaint *repaint = nullptr);

private:
    const Sim &m_sim;
    const AnimationController &m_flash;
};

} // namespace velto
