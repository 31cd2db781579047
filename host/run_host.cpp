/*
 * Keeps the window on the stack, so it outlives the event loop and `afterLoop` and is destroyed on
 * either return path.
 */
#include "run_host.h"

#include "host_window.h"

#include <QApplication>

namespace velto {

int runHost(QApplication &app, const AppEntry &entry, const QStringList &arguments,
            const std::function<void()> &afterLoop)
{
    HostWindow window;
    if (!entry || !entry(&window, arguments))
        return 1;
    window.revealAtFirstFrame();
    const int code = app.exec();
    if (afterLoop)
        afterLoop();
    return code;
}

} // namespace velto
