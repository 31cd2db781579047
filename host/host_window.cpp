#include "host_window.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPalette>
#include <QTimer>
#include <QWindow>

#ifdef Q_OS_WIN
#include "title_bar.h"
#include <dwmapi.h>
#endif

namespace velto {
namespace {

// The screen's background, so that whatever shows before the content paints is already dark.
constexpr QRgb kBackground = 0xFF050507;

#ifdef Q_OS_WIN
// DWMWA_CLOAK: the window exists and paints, but the compositor does not show it yet.
void setCloaked(QWidget *window, bool cloaked)
{
    const BOOL value = cloaked ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), DWMWA_CLOAK, &value, sizeof value);
}
#endif

// Windows: the executable's icon group 101 (Qt's window class looks for another name).
// Elsewhere: the installed theme icon, else the logo that the application library carries.
QIcon programIcon()
{
#ifdef Q_OS_WIN
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        auto *handle = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101),
                                                     IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (!handle)
            continue;
        icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(handle)));
        DestroyIcon(handle);
    }
    return icon;
#else
    // Loaded as a pixmap, the logo comes from Qt's pixmap cache: the same pixels as the link form's
    // picture of it, where an icon made from the path would decode a second copy of its own.
    return QIcon::fromTheme(QStringLiteral("velto"), QIcon(QPixmap(QStringLiteral(":/assets/logo.png"))));
#endif
}

} // namespace

HostWindow::HostWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(dark);
    setAutoFillBackground(true);
    move(kOrigin);
    resize(kSize);
}

HostWindow::~HostWindow() = default;

void HostWindow::revealAtFirstFrame(int fallbackMs)
{
    if (m_revealed || m_painter)
        return;
    m_painter = centralWidget() ? centralWidget() : this;
    m_painter->installEventFilter(this);
    if (windowIcon().cacheKey() == QApplication::windowIcon().cacheKey())
        setWindowIcon(programIcon());

    // The native window now, so that its frame is known and the title bar can be themed before
    // the first show. The 1280 x 720 are the outer size, frame included.
    winId();
    if (QWindow *handle = windowHandle()) {
        const QMargins frame = handle->frameMargins();
        resize(kSize.width() - frame.left() - frame.right(), kSize.height() - frame.top() - frame.bottom());
    }
#ifdef Q_OS_WIN
    applyTitleBarTheme();
    setCloaked(this, true);
    m_cloaked = true;
#endif

    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    m_fallback->setInterval(fallbackMs);
    connect(m_fallback, &QTimer::timeout, this, &HostWindow::reveal);

    // A start to the tray: ready, but shown only when someone asks (showEvent arms the fallback).
    if (property(kStartHiddenProperty).toBool())
        return;
    show();
}

void HostWindow::showEvent(QShowEvent *event)
{
    if (!m_revealed && m_fallback && !m_fallback->isActive())
        m_fallback->start();
    QMainWindow::showEvent(event);
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_painter && event->type() == QEvent::Paint && !m_revealed) {
        m_painter->removeEventFilter(this);
        // After this paint the backing store is flushed; reveal once that has happened.
        QTimer::singleShot(0, this, &HostWindow::reveal);
    }
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::reveal()
{
    if (m_revealed)
        return;
    m_revealed = true;
    if (m_fallback)
        m_fallback->stop();
    if (m_painter)
        m_painter->removeEventFilter(this);
#ifdef Q_OS_WIN
    if (m_cloaked) {
        setCloaked(this, false);
        m_cloaked = false;
    }
#endif
    emit revealed();
}

void HostWindow::applyTitleBarTheme()
{
#ifdef Q_OS_WIN
    win::ApplyTitleBarTheme(reinterpret_cast<HWND>(winId()));
#endif
}

bool HostWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    if (eventType == "windows_generic_MSG") {
        const auto *msg = static_cast<const MSG *>(message);
        if (win::IsThemeChangeMessage(msg->message, msg->wParam, msg->lParam))
            applyTitleBarTheme();
    }
#endif
    return QMainWindow::nativeEvent(eventType, message, result);
}

} // namespace velto
