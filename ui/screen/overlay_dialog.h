#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

namespace velto {

// A modal dialog drawn inside the window over a dimmed screen: title, body and two actions.
// Clicking beside the box or pressing Escape dismisses it without an answer.
class OverlayDialog : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        bool titleBold = false;
        QString body;
        double bodyLineHeight = 0;  // times the font size; 0 keeps the font's own
        QString textAction;         // closes with false
        QString filledAction;       // closes with true
        bool filledBold = false;
    };

    OverlayDialog(const Content &content, QWidget *parent);

    // The answer: true, false, or none when dismissed.
    std::optional<bool> answer() const { return m_answer; }
    QRect boxGeometry() const;
    // Closes without an answer, as a click beside the box does.
    void dismiss() { close(std::nullopt); }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void close(std::optional<bool> answer);
    void place();

    QWidget *m_box;
    std::optional<bool> m_answer;
    bool m_closed = false;
};

} // namespace velto
