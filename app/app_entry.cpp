#include "app_entry.h"

#include "await_blocking.h"
#include "drop_watch.h"
#include "preference_store.h"
#include "start_at_login.h"
#include "start_options.h"
#include "tray_icon.h"
#include "tunnel_setup.h"
#include "velto_app.h"
#include "vpn_controller.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <exception>

namespace velto {
namespace {

// How long quitting may wait for the proxy to be switched off and the core to stop.
constexpr std::chrono::milliseconds kQuitDeadline{3000};

// Read by the host (host/run_host.h): the window stays hidden until something shows it.
constexpr char kStartHiddenProperty[] = "veltoStartHidden";

// The tray and its two options; the tray lives as long as the window.
TrayIcon *makeTray(QMainWindow *window, VpnController *tunnel)
{
    QPointer<QMainWindow> guard(window);
    TrayIcon::Actions actions;
    actions.showWindow = [guard] { showWindow(guard); };
    actions.quit = [] { QCoreApplication::quit(); };
    if (StartAtLogin::supported()) {
        const StartAtLogin login(QCoreApplication::applicationFilePath(), kTrayArgument);
        actions.startAtLogin = [login] { return login.isEnabled(); };
        actions.setStartAtLogin = [login](bool on) { return login.setEnabled(on); };
    }
    actions.connectAtStart = [] { return connectAtStartEnabled(PreferenceStore::instance()); };
    actions.setConnectAtStart = [](bool on) {
        try {
            setConnectAtStart(PreferenceStore::instance(), on);
        } catch (const std::exception &) {
            // The store could not be written: the menu shows the value it still holds.
        }
    };
    return new TrayIcon(tunnel, std::move(actions), window);
}

} // namespace

bool appMain(QMainWindow *window, const QStringList &arguments)
{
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

    TrayIcon *tray = makeTray(window, tunnel);
    auto *drops = new DropWatch(tunnel, tray);
    QObject::connect(drops, &DropWatch::dropped, tray, &TrayIcon::notifyDrop);

    // From the login entry: to the tray, or minimised where the desktop has none.
    if (startsInTray(arguments)) {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            window->setProperty(kStartHiddenProperty, true);
        else
            window->setWindowState(window->windowState() | Qt::WindowMinimized);
    }

    // Once the event loop runs, as a tap would: the screen is listening by then.
    QTimer::singleShot(0, tunnel, [tunnel, drops = QPointer<DropWatch>(drops)] {
        connectAtStart(*tunnel, PreferenceStore::instance(), drops);
    });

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
