#pragma once

#include "tick_repaint.h"

#include <QObject>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace velto {

// Repaints a surface only where its picture changed between two looks at what it shows, not the
// whole surface: most of the scene stands still between frames, and presenting the whole window
// at every frame costs more than painting it. `Frame` is what the painter reads at one paint;
// `change(before, now)` is every pixel the painter may draw differently between the two.
template <typename Frame>
class ChangeFollower : public QObject {
public:
    using Look = std::function<Frame()>;
    using Change = std::function<QRegion(const Frame &before, const Frame &now)>;

    // With `repaint`, changes are painted at the end of the tick through it; without, the surface
    // posts its own repaint.
    ChangeFollower(QWidget *surface, Look look, Change change, TickRepaint *repaint = nullptr)
        : QObject(surface), m_surface(surface), m_look(std::move(look)), m_change(std::move(change)),
          m_repaint(repaint), m_before(m_look())
    {
    }

    // Marks what changed since the last call for the next paint. Several calls before one paint
    // add up, so the area covers what was painted last and what is to be painted now. A hidden
    // surface repaints whole when it shows again. With a stride of n, only every n-th call looks.
    void follow()
    {
        if (++m_calls < m_stride)
            return;
        m_calls = 0;
        const Frame now = m_look();
        if (m_surface->isVisible()) {
            const QRegion changed = m_change(m_before, now);
            if (m_repaint)
                m_repaint->add(m_surface, changed);
            else
                m_surface->update(changed);
        }
        m_before = now;
    }

    // What the surface shows: the frame of the last look. A painter that skips looks (a stride
    // above 1) paints this frame, not the model's latest, so that a repaint of part of the
    // surface for another reason draws nothing at a second place.
    const Frame &shown() const { return m_before; }

    // A lower stride takes effect at the next call.
    void setStride(int stride)
    {
        m_stride = std::max(stride, 1);
        m_calls = std::min(m_calls, m_stride - 1);
    }
    int stride() const { return m_stride; }

private:
    QWidget *m_surface;
    Look m_look;
    Change m_change;
    TickRepaint *m_repaint;
    Frame m_before;
    int m_stride = 1;
    int m_calls = 0;  // calls since the last look
};

} // namespace velto
