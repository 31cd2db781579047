#pragma once

#include <QAbstractButton>
#include <QString>

namespace velto {

class Spinner;

// A filled button in the primary colour that turns into a small black spinner while busy.
class FilledButton : public QAbstractButton {
    Q_OBJECT
public:
    FilledButton(const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_busy = false;
    Spinner *m_spinner;
};

} // namespace velto
