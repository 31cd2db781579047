#include "spinner.h"

#include "theme.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velto {

Spinner::Spinner(QColor color, double strokeWidth, QWidget *parent)
    : QWidget(parent), m_color(color), m_stroke(strokeWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(theme::frameInterval);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void Spinner::showEvent(QShowEvent *)
{
    m_started = QDateTime::currentMSecsSinceEpoch();
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = double(QDateTime::currentMSecsSinceEpoch() - m_started) / 1000.0;
    const double side = std::min(width(), height()) - m_stroke;
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    // The arc turns once every 1.4 s and its length breathes between 20° and 270°.
    const double head = std::fmod(t / 1.4, 1.0) * 360.0;
    const double sweep = 20.0 + 250.0 * (0.5 - 0.5 * std::cos(t * 2 * std::numbers::pi / 1.3));
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(r, int(-head * 16), int(sweep * 16));
}

} // namespace velto
