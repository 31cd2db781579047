#pragma once

#include <QObject>

#include <chrono>
#include <optional>

namespace velto {

class FrameTicker;

// The ease-out cubic timing curve: the cubic Bézier from (0, 0) to (1, 1) with control points
// (0.215, 0.61) and (0.355, 1.0). Input and output in 0..1.
double easeOutCubic(double x);

// A value running linearly between 0 and 1 over `duration`, advanced by frame ticks.
// forward() heads for 1 and reverse() for 0, each from the current value (or from `from`),
// taking the share of the duration that is left. The first frame after a run starts does not move
// the value; later frames move it by the time elapsed since that frame.
class AnimationController : public QObject {
    Q_OBJECT
public:
    enum class Direction { Idle, Forward, Reverse };

    // ticker may be nullptr: then only advanceTo() moves the value.
    AnimationController(std::chrono::milliseconds duration, FrameTicker *ticker,
                        QObject *parent = nullptr);

    double value() const { return m_value; }
    std::chrono::milliseconds duration() const { return m_duration; }
    bool isAnimating() const { return m_direction != Direction::Idle; }
    Direction direction() const { return m_direction; }

    void forward(std::optional<double> from = std::nullopt);
    void reverse(std::optional<double> from = std::nullopt);
    void stop();                  // keeps the current value
    void setValue(double value);  // stops and jumps

    // One frame at the ticker's time `frameTime`.
    void advanceTo(std::chrono::microseconds frameTime);

Q_SIGNALS:
    void valueChanged(double value);
    void finished();  // a run reached its end

private:
    void run(Direction direction, std::optional<double> from);
    void assign(double value);

    std::chrono::milliseconds m_duration;
    double m_value = 0.0;
    double m_runFrom = 0.0;
    Direction m_direction = Direction::Idle;
    std::optional<std::chrono::microseconds> m_runOrigin;
};

} // namespace velto
