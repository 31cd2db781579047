#include "app_entry.h"

#include "await_blocking.h"
#include "preference_store.h"
#include "quit_path.h"
#include "single_instance.h"
#include "tunnel_setup.h"
#include "velto_app.h"
#include "vpn_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <exception>

namespace velto {
namespace {

// How long quitting may wait for the proxy to be given back and the core to stop.
constexpr std::chrono::milliseconds kQuitDeadline{3000};
// How long a second start waits for the first to take its arguments.
constexpr std::chrono::milliseconds kHandOverDeadline{4000};

// This start's claim to be the user's only Velto; owned by the application object.
QPointer<SingleInstance> &instance()
{
    static QPointer<SingleInstance> claim;
    return claim;
}

void raise(QMainWindow *window)
{
    // A window not yet revealed shows itself at its first frame.
    if (!window->isVisible())
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

bool claimInstance(const QStringList &arguments)
{
    if (instance())
        return true;
    const QString folder = PreferenceStore::folder();
    QDir().mkpath(folder);
    auto *claim = new SingleInstance(folder, tunnelsetup::instanceSocket(folder), qApp);
    if (claim->claim()) {
        instance() = claim;
        return true;
    }
    claim->handOver(arguments, kHandOverDeadline);
    delete claim;
    return false;
}

bool appMain(QMainWindow *window, const QStringList &arguments)
{
    if (!window)
        return false;
    // Recovery below may only run when no other Velto holds the proxy.
    if (!claimInstance(arguments))
        return false;

    // The store stays in the per-user data folder; the tunnel's files are chosen beside it.
    VpnController::Options tunnelOptions = tunnelsetup::options(PreferenceStore::folder());

    // A run that crashed while connected left every program pointed at a dead local port.
    // QCoro's waitFor never returns from a task that throws; awaitBlocking rethrows instead.
    try {
        awaitBlocking(VpnController::recoverProxy(tunnelOptions.proxy, tunnelOptions.markerPath,
                                                  QDir(tunnelOptions.workDir).filePath(QStringLiteral("config.json"))));
    } catch (const std::exception &) {
        // Recovery is best effort: the record stays, so the next start tries again.
    }

    // The tunnel outlives the screen: it belongs to the application object, and the screen borrows it.
    auto *tunnel = new VpnController(std::move(tunnelOptions), qApp);
    // The core's version is asked now, while the window comes up, not at the first connect.
    tunnel->warmUp();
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

    // A later start hands over to this one: the user sees the window that is already there.
    QObject::connect(instance(), &SingleInstance::activated, window, [window] { raise(window); });

    stopTunnelOnQuit(tunnel, kQuitDeadline);
    return true;
}

} // namespace velto
