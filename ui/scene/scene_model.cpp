#include "scene_model.h"

#include "theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace velto {

double uniform53(unsigned int hi, unsigned int lo)
{
    // 27 high bits of one draw and 26 of the next, as in the reference genrand_res53.
    const double a = static_cast<double>(hi >> 5);
    const double b = static_cast<double>(lo >> 6);
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

std::vector<Star> makeStars()
{
    std::mt19937 gen(theme::starSeed);  // fresh every call: the same sky on every start
    auto next = [&gen] {
        const auto hi = static_cast<unsigned int>(gen());
        const auto lo = static_cast<unsigned int>(gen());
        return uniform53(hi, lo);
    };
    constexpr double tau = 2 * std::numbers::pi;
    std::vector<Star> stars;
    stars.reserve(theme::starCount);
    for (int i = 0; i < theme::starCount; ++i) {
        Star s;
        s.angle = next() * tau;
        s.start = next();
        s.speed = next() * 0.7 + 0.3;
        s.size = next() * 1.5 + 0.6;
        s.twinkle = next() * tau;
        s.amber = next() < 0.35;
        stars.push_back(s);
    }
    return stars;
}

void SceneClock::setValue(double v)
{
    if (v == m_value)
        return;
    m_value = v;
    Q_EMIT valueChanged(v);
}

void Sim::onTick(std::chrono::microseconds elapsed)
{
    double dt = static_cast<double>((elapsed - m_lastElapsed).count()) / 1'000'000.0;
    m_lastElapsed = elapsed;
    if (dt > 0.1)
        dt = 0.016;  // frames stopped for a while: step as one frame, never leap
    // A clock that went backwards would push the levels out of 0..1 and turn the stars back.
    dt = std::max(dt, 0.0);

    const VpnState s = m_state ? m_state() : VpnState::Disconnected;
    auto &v = m_values;
    v.connectingLevel += ((s == VpnState::Connecting ? 1.0 : 0.0) - v.connectingLevel)
                         * std::min(1.0, 3.0 * dt);
    v.connectedLevel += ((s == VpnState::Connected ? 1.0 : 0.0) - v.connectedLevel)
                        * std::min(1.0, 2.5 * dt);
    v.spin += dt * (v.connectingLevel * 0.8 + 0.015);
    v.time = static_cast<double>(elapsed.count()) / 1'000'000.0;
    m_clock.setValue(v.time);
}

bool Sim::levelsSettled(double tolerance) const
{
    const VpnState s = m_state ? m_state() : VpnState::Disconnected;
    const double connecting = s == VpnState::Connecting ? 1.0 : 0.0;
    const double connected = s == VpnState::Connected ? 1.0 : 0.0;
    return std::abs(connecting - m_values.connectingLevel) <= tolerance
           && std::abs(connected - m_values.connectedLevel) <= tolerance;
}

} // namespace velto
