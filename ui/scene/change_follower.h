#pragma once

#include <QObject>
#include <QRegion>
#include <QWidget>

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

    ChangeFollower(QWidget *surface, Look look, Change change)
        : QObject(surface), m_surface(surface), m_look(std::move(look)), m_change(std::move(change)),
          m_before(m_look())
    {
    }

    // Marks what changed since the last call for the next paint. Several calls before one paint
    // add up, so the area covers what was painted last and what is to be painted now. A hidden
    // surface repaints whole when it shows again.
    void follow()
    {
        const Frame now = m_look();
        if (m_surface->isVisible())
            m_surface->update(m_change(m_before, now));
        m_before = now;
    }

private:
    QWidget *m_surface;
    Look m_look;
    Change m_change;
    Frame m_before;
};

} // namespace velto
