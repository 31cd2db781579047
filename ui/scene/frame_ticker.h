#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

namespace velto {

// The screen's one frame ticker: about 60 ticks a second, each carrying the time since the first
// frame after start(). It pauses while the watched widget's window is hidden or minimised; the
// elapsed time keeps counting meanwhile, so the first tick after a pause carries the whole gap.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(std::chrono::microseconds elapsed)>;

    explicit FrameTicker(Callback onTick = {}, QObject *parent = nullptr);
    ~FrameTicker() override;

    // The next frame arrives with elapsed 0. Starting again after stop() begins a new count.
    void start();
    void stop();

    // Time between frames (theme::frameInterval unless set); a shorter one takes effect at once.
    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return m_timer.intervalAsDuration(); }

    // Pause while widget's window is hidden or minimised; nullptr stops watching.
    void watch(QWidget *widget);

    bool isActive() const { return m_active; }             // started and not stopped
    bool isTicking() const { return m_timer.isActive(); }  // active and the window shown

Q_SIGNALS:
    // After the callback, at every frame; the animation controllers listen to it.
    void ticked(std::chrono::microseconds elapsed);
    // After every listener of ticked: what the tick changed is all known, and may be painted.
    void tickEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void frame();
    void updateRunning();
    bool shown() const;

    Callback m_onTick;
    QTimer m_timer;
    QElapsedTimer m_clock;  // invalid until the first frame after start()
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    bool m_active = false;
};

} // namespace velto
