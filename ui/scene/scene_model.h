#pragma once

#include "vpn_state.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

namespace velto {

// One star of the backdrop; fixed once made.
struct Star {
    double angle = 0;    // direction from the scene centre, radians in [0, 2π)
    double start = 0;    // distance at spin 0, share of the travel distance in [0, 1)
    double speed = 0;    // [0.3, 1.0)
    double size = 0;     // logical pixels, [0.6, 2.1)
    double twinkle = 0;  // phase, radians in [0, 2π)
    bool amber = false;

    bool operator==(const Star &) const = default;
};

// The 115 stars from seed 11, in drawing order. The generator and its conversion to doubles
// are our own, so every compiler and standard library gives the same sky.
std::vector<Star> makeStars();

// Uniform double in [0, 1) from two 32-bit draws (53 bits), independent of the standard library.
double uniform53(unsigned int hi, unsigned int lo);

// A notifier holding one double; setting a different value emits valueChanged.
class SceneClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double value() const { return m_value; }
    void setValue(double v);

Q_SIGNALS:
    void valueChanged(double value);

private:
    double m_value = 0.0;
};

// What the painters read of the model at one paint.
struct SimValues {
    double time = 0;             // seconds since the ticker's first frame
    double spin = 0;             // integrated star travel phase
    double connectingLevel = 0;  // 0..1
    double connectedLevel = 0;   // 0..1
};

// The scene model: advanced once per displayed frame by onTick, read by the painters.
class Sim {
public:
    using StateSource = std::function<VpnState()>;

    Sim() = default;
    Sim(const Sim &) = delete;
    Sim &operator=(const Sim &) = delete;

    // Where onTick reads the tunnel state at every frame; without one the state is Disconnected.
    void setStateSource(StateSource source) { m_state = std::move(source); }

    // The frame ticker's callback; elapsed is the time since the ticker's first frame.
    void onTick(std::chrono::microseconds elapsed);

    double time() const { return m_values.time; }
    double spin() const { return m_values.spin; }
    double connectingLevel() const { return m_values.connectingLevel; }
    double connectedLevel() const { return m_values.connectedLevel; }
    const SimValues &values() const { return m_values; }
    std::chrono::microseconds lastElapsed() const { return m_lastElapsed; }
    // The glow levels are within `tolerance` of what the tunnel's state asks: only the steady
    // motion (stars, twinkle, pulse) is left.
    bool levelsSettled(double tolerance = 0.01) const;

    // Repaint source of the three painters: holds time after every frame.
    // Subscribing is not a change of the model, so a const model hands it out too.
    SceneClock &clock() const { return m_clock; }

private:
    SimValues m_values;
    std::chrono::microseconds m_lastElapsed{0};
    StateSource m_state;
    mutable SceneClock m_clock;
};

} // namespace velto
