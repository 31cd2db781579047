#pragma once

#include <QAbstractButton>

namespace velto {

// An icon button whose rounded log-out glyph is drawn here.
class SignOutButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SignOutButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velto
