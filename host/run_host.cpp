#include "run_host.h"

#include "host_window.h"

#include <QApplication>

namespace velto {

int runHost(QApplication &app, const AppEntry &entry, const QStringList &arguments)
{
    HostWindow window;
    if (!entry || !entry(&window, arguments))
        return 1;
    window.revealAtFirstFrame();
    return app.exec();
}

} // namespace velto
