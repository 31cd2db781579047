#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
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

private:
    double lay(QTextLayout &layout, double width) const;

    QString m_text;
    QColor m_color;
    Qt::Alignment m_align;
    double m_lineHeight;
};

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

// An icon button whose rounded log-out glyph is drawn here.
class SignOutButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SignOutButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The rounded circle-and-bar power symbol in a square of `rect`.
void drawPowerIcon(QPainter &painter, const QRectF &rect, const QColor &color);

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
