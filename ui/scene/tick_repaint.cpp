#include "tick_repaint.h"

#include "frame_ticker.h"

#include <QWidget>

#include <utility>

namespace velto {

TickRepaint::TickRepaint(QWidget *base, FrameTicker &ticker) : QObject(base), m_base(base), m_ticker(&ticker)
{
    connect(&ticker, &FrameTicker::tickEnded, this, &TickRepaint::repaintNow);
}

void TickRepaint::add(QWidget *surface, const QRegion &region)
{
    if (region.isEmpty())
        return;
    if (!m_ticker || !m_ticker->isTicking()) {
        surface->update(region);
        return;
    }
    // The layers are siblings of the base as often as its children: meet in the window.
    const QWidget *window = m_base->window();
    m_pending += region.translated(surface->mapTo(window, QPoint()) - m_base->mapTo(window, QPoint()));
}

void TickRepaint::repaintNow()
{
    if (m_pending.isEmpty())
        return;
    const QRegion area = std::exchange(m_pending, QRegion());
    // A hidden base paints nothing now and paints whole when it shows again.
    m_base->repaint(area);
}

} // namespace velto
