/*
 * Drives a precise QTimer whose every timeout becomes a frame, handed first to the callback and
 * then to the signals. The timer runs only while the ticker is started and the watched widget
 * shows. start(), stop(), watch() and the event filter all leave that decision to updateRunning().
 */
#include "frame_ticker.h"

#include "theme.h"

#include <QEvent>
#include <QWidget>

namespace velto {

FrameTicker::FrameTicker(Callback onTick, QObject *parent)
    : QObject(parent), m_onTick(std::move(onTick))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(theme::frameInterval);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::frame);
}

FrameTicker::~FrameTicker()
{
    watch(nullptr);
}

void FrameTicker::start()
{
    m_active = true;
    // With the clock invalid, frame() restarts the count even if the timer is already running.
    m_clock.invalidate();
    updateRunning();
}

void FrameTicker::stop()
{
    m_active = false;
    updateRunning();
}

void FrameTicker::setInterval(std::chrono::milliseconds interval)
{
    if (interval == m_timer.intervalAsDuration())
        return;
    // QTimer restarts a running timer on a new interval: the next frame comes one interval on.
    m_timer.setInterval(interval);
}

void FrameTicker::watch(QWidget *widget)
{
    if (m_widget)
        m_widget->removeEventFilter(this);
    // A widget that is its own window carries one filter, already removed above.
    if (m_window && m_window != m_widget)
        m_window->removeEventFilter(this);
    m_widget = widget;
    m_window = widget ? widget->window() : nullptr;
    if (m_widget)
        m_widget->installEventFilter(this);
    if (m_window && m_window != m_widget)
        m_window->installEventFilter(this);
    updateRunning();
}

bool FrameTicker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        updateRunning();
        break;
    case QEvent::ParentChange:
        if (watched == m_widget)
            watch(m_widget);  // the top-level window may have changed
        break;
    default:
        break;
    }
    // The base filter returns false, so the events still reach their widget.
    return QObject::eventFilter(watched, event);
}

bool FrameTicker::shown() const
{
    if (!m_widget)
        return true;
    if (!m_widget->isVisible())
        return false;
    // Qt counts a minimised window as visible, so its state is checked too.
    const QWidget *window = m_widget->window();
    return !(window->windowState() & Qt::WindowMinimized);
}

void FrameTicker::updateRunning()
{
    const bool run = m_active && shown();
    // Starting a running timer would restart its interval, and repeated events would push the next
    // frame back.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run && m_timer.isActive())
        m_timer.stop();
}

void FrameTicker::frame()
{
    // Stays 0 on the first frame; one 20 ms later carries 20000.
    std::chrono::microseconds elapsed{0};
    if (!m_clock.isValid())
        m_clock.start();
    else
        elapsed = std::chrono::microseconds(m_clock.nsecsElapsed() / 1000);
    if (m_onTick)
        m_onTick(elapsed);
    Q_EMIT ticked(elapsed);
    Q_EMIT tickEnded();
}

} // namespace velto
