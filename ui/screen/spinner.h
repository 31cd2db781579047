#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace velto {

// An indeterminate circular spinner: an arc that turns and breathes while the spinner is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(QColor color, double strokeWidth, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    double m_stroke;
    QTimer m_timer;
    qint64 m_started = 0;
};

} // namespace velto
