#pragma once

#include "scene_model.h"

#include <QSizeF>

class QPainter;
class QWidget;

namespace velto {

class AnimationController;

// The power orb, centred in a box of `size` (the orb's square); halo, ripples and the flash ring
// spill beyond the box, nothing is clipped. `flash` is the flash controller's value.
void paintOrb(QPainter &painter, const QSizeF &size, const SimValues &sim, double flash);

class Orb {
public:
    Orb(const Sim &sim, const AnimationController &flash) : m_sim(sim), m_flash(flash) {}

    void paint(QPainter &painter, const QSizeF &size) const;
    // Repaints `surface` on every change of the clock or of the flash value.
    static void listen(const Sim &sim, const AnimationController &flash, QWidget *surface);

private:
    const Sim &m_sim;
    const AnimationController &m_flash;
};

} // namespace velto
