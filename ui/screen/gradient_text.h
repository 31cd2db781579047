#pragma once

#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

namespace velto {

// Text painted with the wordmark's left-to-right gradient from amber to orange.
class GradientText : public QWidget {
    Q_OBJECT
public:
    GradientText(const QString &text, const QFont &font, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QPixmap m_picture;  // painted once; the backdrop under it repaints every frame
};

// `text` filled with that gradient, spanning the letters' own bounds, its top-left at `topLeft`.
void paintGradientText(QPainter &painter, const QString &text, const QFont &font, QPointF topLeft);

} // namespace velto
