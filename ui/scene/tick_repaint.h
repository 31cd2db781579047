#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>

class QWidget;

namespace velto {

class FrameTicker;

// Paints the scene's layers at the end of each tick, in one pass, instead of posting a repaint
// for the next turn of the event loop. A posted repaint costs every frame a second wake-up of the
// loop (a write to wake it, a poll, a read); painting at the tick's end costs none.
//
// Every surface handed to add() must lie within `base`, and `base` must be the lowest of them
// (or under them all). The whole stack is repainted through `base`: the window then composes
// every layer over the area, as it does for several update() calls.
class TickRepaint : public QObject {
public:
    TickRepaint(QWidget *base, FrameTicker &ticker);

    // `region` of `surface` (in its own coordinates) changed. Painted at the end of the tick;
    // outside a running ticker, posted as update() would.
    void add(QWidget *surface, const QRegion &region);

private:
    void repaintNow();

    QWidget *m_base;
    QPointer<const FrameTicker> m_ticker;  // the scene may end before the page
    QRegion m_pending;  // in m_base's coordinates
};

} // namespace velto
