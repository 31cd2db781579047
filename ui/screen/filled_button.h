#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QPixmap>
#include <QString>

namespace velto {

class FrameTicker;
class Spinner;

// A filled button in the primary colour that turns into a small black spinner while busy.
class FilledButton : public QAbstractButton {
    Q_OBJECT
public:
    FilledButton(const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    // The frame clock that turns the busy spinner.
    void follow(FrameTicker *ticker);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_busy = false;
    QPixmap m_picture;  // drawn once per look and size; the scene under it repaints often
    QRgb m_pictureFill = 0;
    QString m_pictureText;
    QFont m_pictureFont;
    Spinner *m_spinner;
};

} // namespace velto
