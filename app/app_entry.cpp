#include "app_entry.h"

#include "await_blocking.h"
#include "preference_store.h"
#include "tunnel_setup.h"
#include "velto_app.h"
#include "vpn_controller.h"

#include <QCoreApplication>
#include <QMainWindow>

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

    // The store stays in the per-user data folder; the tunnel's files are chosen beside it.
    VpnController::Options tunnelOptions = tunnelsetup::options(PreferenceStore::folder());

    // A run that crashed while connected left every program pointed at a dead local port.
    // QCoro's waitFor never returns from a task that throws; awaitBlocking rethrows instead.
    try {
        awaitBlocking(VpnController::recoverProxy(tunnelOptions.proxy, tunnelOptions.markerPath));
    } catch (const std::exception &) {
        // Recovery is best effort: the marker stays, so the next start tries again.
    }

    // The tunnel outlives the screen: it belongs to the application object, and the screen borrows it.
    auto *tunnel = new VpnController(std::move(tunnelOptions), qApp);
    VeltoApp *root = nullptr;
    try {
        VeltoApp::Options options;
        options.home.tunnel = tunnel;
        root = new VeltoApp(std::move(options));
    } catch (const std::exception &) {
        delete tunnel;
        return false;
    }
    window->setCentralWidget(root);

    // Closing the window ends the event loop; the tunnel is stopped after that, with the window
    // already gone, so that no core keeps the port and no proxy setting points at nothing.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, tunnel, [tunnel] {
        try {
            awaitBlocking(tunnel->shutdown(kQuitDeadline));
        } catch (const std::exception &) {
        }
    });
    return true;
}

} // namespace velto
