/*
 * Draws an arc whose position and length depend only on the time since the spinner was shown,
 * taken from the ticker's frames.
 */
#include "spinner.h"

#include "frame_ticker.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velto {

Spinner::Spinner(QColor color, double strokeWidth, QWidget *parent)
    : QWidget(parent), m_color(color), m_stroke(strokeWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::follow(FrameTicker *ticker)
{
    // Without this, following the same ticker twice would run onTick() twice per frame.
    if (m_ticker)
        disconnect(m_ticker, nullptr, this, nullptr);
    m_ticker = ticker;
    if (ticker)
        connect(ticker, &FrameTicker::ticked, this, &Spinner::onTick);
}

void Spinner::showEvent(QShowEvent *)
{
    // Each showing starts the arc from its first position.
    m_shownAt.reset();
    m_time = std::chrono::microseconds(0);
}

void Spinner::onTick(std::chrono::microseconds frameTime)
{
    if (!isVisible())
        return;
    // The first tick after showing becomes time zero, so the animation does not jump by the
    // ticker's earlier running time.
    if (!m_shownAt)
        m_shownAt = frameTime;
    m_time = frameTime - *m_shownAt;
    update();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = std::chrono::duration<double>(m_time).count();
    // One stroke width less keeps the round pen inside the widget.
    const double side = std::min(width(), height()) - m_stroke;
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    // The arc turns once every 1.4 s and its length breathes between 20° and 270°.
    const double head = std::fmod(t / 1.4, 1.0) * 360.0;
    // The sweep is 20° at 0 s, 270° at 0.65 s and 20° again at 1.3 s.
    const double sweep = 20.0 + 250.0 * (0.5 - 0.5 * std::cos(t * 2 * std::numbers::pi / 1.3));
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(r, int(-head * 16), int(sweep * 16));
}

} // namespace velto
