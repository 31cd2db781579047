#pragma once

#include <QLineEdit>
#include <QWidget>

namespace velto {

class FilledButton;
class FrameTicker;
class Paragraph;

// The link field: centred white text in a rounded outline that turns orange while focused, with
// its hint drawn in the field's middle while empty.
class LinkField : public QLineEdit {
    Q_OBJECT
public:
    explicit LinkField(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void placeCaret();
};

// The link-entry form: logo, wordmark, field, example line, save button, and the error line.
class LinkForm : public QWidget {
    Q_OBJECT
public:
    explicit LinkForm(QWidget *parent = nullptr);

    LinkField *field() const { return m_field; }
    FilledButton *button() const { return m_button; }
    // A rebuild: the busy spinner and the red line.
    void present(bool busy, const QString &errorText);
    // The frame clock that turns the button's busy spinner.
    void follow(FrameTicker *ticker);
    QString errorText() const;

Q_SIGNALS:
    // Enter in the field or a click on the button.
    void submitted();

private:
    LinkField *m_field;
    FilledButton *m_button;
    Paragraph *m_error;
    QWidget *m_errorGap;
};

} // namespace velto
