#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

namespace velto {

class FrameTicker;

// An indeterminate circular spinner: an arc that turns and breathes while the spinner is visible,
// one step per frame of the screen's ticker.
class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(QColor color, double strokeWidth, QWidget *parent = nullptr);

    // The frame clock that turns the arc; without one the spinner shows its first frame.
    void follow(FrameTicker *ticker);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onTick(std::chrono::microseconds frameTime);

    QColor m_color;
    double m_stroke;
    QPointer<FrameTicker> m_ticker;
    std::optional<std::chrono::microseconds> m_shownAt;  // the first frame since shown
    std::chrono::microseconds m_time{0};                   // since then
};

} // namespace velto
