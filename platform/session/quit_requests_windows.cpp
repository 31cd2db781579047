// Windows: console events through the Win32 helper; the end of the session through the session-end
// message, after which the system may end the process at any moment.
#include "quit_requests.h"

#include "console_quit.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace velto {
namespace {

// How long a closing console waits for the quit path; the system ends the process after 5 s.
constexpr DWORD kConsoleWaitMs = 4500;

class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(std::function<void()> finishNow) : m_finishNow(std::move(finishNow)) {}

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg && msg->message == WM_ENDSESSION && msg->wParam && !m_done && m_finishNow) {
            m_done = true;
            m_finishNow();
        }
        return false;
    }

private:
    std::function<void()> m_finishNow;
    bool m_done = false;
};

} // namespace

void quitOnRequest(std::function<void()> finishNow)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The handler runs on a thread of its own: the quit is queued to the event loop.
    win::InstallConsoleQuit([] {
        if (QCoreApplication *instance = QCoreApplication::instance())
            QMetaObject::invokeMethod(instance, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }, kConsoleWaitMs);
    static SessionEndFilter filter(std::move(finishNow));
    app->installNativeEventFilter(&filter);
}

void quitPathFinished()
{
    win::ConsoleQuitFinished();
}

} // namespace velto
