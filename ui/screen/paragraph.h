#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QTextLayout;

namespace velto {

// Plain text that wraps within the widget's width in its reading order (text_block.h), with an
// optional line height in times the font size. Never rich text.
class Paragraph : public QWidget {
    Q_OBJECT
public:
    Paragraph(const QFont &font, const QColor &color, Qt::Alignment align, double lineHeight = 0,
              QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The width of the longest line when not wrapped.
    int naturalWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double lay(QTextLayout &layout, double width) const;

    QString m_text;
    QColor m_color;
    Qt::Alignment m_align;
    double m_lineHeight;
    QPixmap m_picture;  // laid out and drawn once per text and size; the scene under it repaints often
};

} // namespace velto
