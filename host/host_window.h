#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSize>

class QTimer;

namespace velto {

// The main window that the application library builds its screen into. It stays invisible until
// the content has drawn its first frame, so the user never sees a blank or white window.
class HostWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char *kTitle = "velto";
    static constexpr QPoint kOrigin{10, 10};   // logical units; Qt scales by the monitor's DPI
    static constexpr QSize kSize{1280, 720};
    // Set by the application library on a start to the tray: revealAtFirstFrame prepares the
    // window but leaves it hidden; it reveals itself at its first frame once something shows it.
    static constexpr const char *kStartHiddenProperty = "veltoStartHidden";

    explicit HostWindow(QWidget *parent = nullptr);
    ~HostWindow() override;

    // Shows the window (once) and reveals it when the content's first frame is drawn, or after
    // `fallbackMs` if no frame comes, so that a window never stays hidden for good.
    void revealAtFirstFrame(int fallbackMs = 2000);
    bool isRevealed() const { return m_revealed; }

signals:
    // Once, when the window has become visible with its first frame.
    void revealed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void reveal();
    void applyTitleBarTheme();

    QWidget *m_painter = nullptr; // the widget whose first paint is the first frame
    QTimer *m_fallback = nullptr;
    bool m_revealed = false;
    bool m_cloaked = false;
};

} // namespace velto
