#include "app/app_entry.h"

#include "core/await_blocking.h"
#include "core/vpn_controller.h"
#include "ui/velto_app.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <exception>

namespace velto {
namespace {

// How long quitting may wait for the proxy to be switched off and the core to stop.
constexpr std::chrono::milliseconds kQuitDeadline{3000};

} // namespace

bool appMain(QMainWindow *window, const QStringList &arguments)
{
    Q_UNUSED(arguments);
    if (!window)
        return false;

    // A run that crashed while connected left every program pointed at a dead local port.
    // QCoro's waitFor never returns from a task that throws; awaitBlocking rethrows instead.
    try {
        awaitBlocking(VpnController::recoverProxy());
    } catch (const std::exception &) {
        // Recovery is best effort: the marker stays, so the next start tries again.
    }

    VeltoApp *root = nullptr;
    try {
        root = new VeltoApp;
    } catch (const std::exception &) {
        return false;
    }
    window->setCentralWidget(root);

    // Closing the window ends the event loop; the tunnel is stopped after that, with the window
    // already gone, so that no core keeps the port and no proxy setting points at nothing.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, root, [guard = QPointer<VeltoApp>(root)] {
        if (!guard)
            return;
        try {
            awaitBlocking(guard->shutdown(kQuitDeadline));
        } catch (const std::exception &) {
        }
    });
    return true;
}

} // namespace velto
