/*
 * Moves a value linearly between 0 and 1 on frame ticks and evaluates an easing curve that callers
 * apply to it themselves. Both directions go through run(), which records the start value and
 * direction; advanceTo() then computes each value from that start and the time since the first
 * tick, so rounding doesn't build up over frames. Value changes pass through assign(), which
 * clamps and signals.
 */
#include "animation_controller.h"

#include "frame_ticker.h"

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

// One coordinate of the cubic Bézier from 0 to 1 with inner control values c1 and c2.
double bezier(double c1, double c2, double s)
{
    const double u = 1.0 - s;
    return 3.0 * u * u * s * c1 + 3.0 * u * s * s * c2 + s * s * s;
}

double bezierSlope(double c1, double c2, double s)
{
    const double u = 1.0 - s;
    return 3.0 * u * u * c1 + 6.0 * u * s * (c2 - c1) + 3.0 * s * s * (1.0 - c2);
}

} // namespace

double easeOutCubic(double x)
{
    constexpr double x1 = 0.215, y1 = 0.61, x2 = 0.355, y2 = 1.0;
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // x(s) rises monotonically: Newton from x, falling back to bisection where it strays.
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(x1, x2, s) - x;
        if (std::abs(err) < 1e-12)
            return bezier(y1, y2, s);
        const double slope = bezierSlope(x1, x2, s);
        // Dividing by a near-zero slope would throw s far off, so bisection takes over.
        if (slope < 1e-6)
            break;
        s -= err / slope;
        if (s < 0.0 || s > 1.0)
            break;
    }
    // Starts again from the full range, where x(0) = 0 and x(1) = 1 are sure to enclose x; 60
    // halvings narrow it to 2^-60.
    double lo = 0.0, hi = 1.0;
    s = x;
    for (int i = 0; i < 60; ++i) {
        s = 0.5 * (lo + hi);
        if (bezier(x1, x2, s) < x)
            lo = s;
        else
            hi = s;
    }
    return bezier(y1, y2, s);
}

AnimationController::AnimationController(std::chrono::milliseconds duration, FrameTicker *ticker,
                                         QObject *parent)
    : QObject(parent), m_duration(duration)
{
    if (ticker)
        connect(ticker, &FrameTicker::ticked, this, &AnimationController::advanceTo);
}

void AnimationController::forward(std::optional<double> from)
{
    run(Direction::Forward, from);
}

void AnimationController::reverse(std::optional<double> from)
{
    run(Direction::Reverse, from);
}

void AnimationController::stop()
{
    m_direction = Direction::Idle;
    m_runOrigin.reset();
}

void AnimationController::setValue(double value)
{
    stop();
    assign(value);
}

void AnimationController::run(Direction direction, std::optional<double> from)
{
    if (from)
        assign(*from);
    m_runFrom = m_value;
    m_runOrigin.reset();
    const double target = direction == Direction::Forward ? 1.0 : 0.0;
    // With nothing to travel or no duration, the run ends inside this call: finished() is emitted
    // before forward() or reverse() returns, without waiting for a tick.
    if (m_value == target || m_duration.count() <= 0) {
        m_direction = Direction::Idle;
        assign(target);
        Q_EMIT finished();
        return;
    }
    m_direction = direction;
}

void AnimationController::advanceTo(std::chrono::microseconds frameTime)
{
    if (m_direction == Direction::Idle)
        return;
    if (!m_runOrigin) {
        m_runOrigin = frameTime;  // the run's first frame
        return;
    }
    // The share of a full 0 to 1 trip: with 1000 ms, a forward run from 0.4 stands at 0.9 after
    // 500 ms and ends after 600 ms.
    const double elapsed = static_cast<double>((frameTime - *m_runOrigin).count())
                           / static_cast<double>(std::chrono::microseconds(m_duration).count());
    const double step = std::max(0.0, elapsed);
    const bool fwd = m_direction == Direction::Forward;
    double v = fwd ? m_runFrom + step : m_runFrom - step;
    const bool done = fwd ? v >= 1.0 : v <= 0.0;
    if (done) {
        v = fwd ? 1.0 : 0.0;
        // Stopping before the last assign() lets valueChanged listeners already see the controller
        // idle at the end value.
        stop();
    }
    assign(v);
    if (done)
        Q_EMIT finished();
}

void AnimationController::assign(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}

} // namespace velto
