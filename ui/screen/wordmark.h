#pragma once

#include <QPixmap>
#include <QWidget>

class QPainter;

namespace velto {

// The wordmark block: "VELTO" with its gradient, and the tagline 6 pixels below.
class Wordmark : public QWidget {
    Q_OBJECT
public:
    explicit Wordmark(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintWord(QPainter &painter);
    QPixmap m_picture;  // painted once; the backdrop under it repaints every frame
};

} // namespace velto
