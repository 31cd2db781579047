#include "app_entry.h"

#include "await_blocking.h"
#include "drop_watch.h"
#include "heap_policy.h"
#include "home_page.h"
#include "preference_store.h"
#include "quit_path.h"
#include "rest_report.h"
#include "single_instance.h"
#include "start_at_login.h"
#include "start_options.h"
#include "tray_icon.h"
#include "tunnel_setup.h"
#include "velto_app.h"
#include "vpn_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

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

// Read by the host (host/run_host.h): the window stays hidden until something shows it.
constexpr char kStartHiddenProperty[] = "veltoStartHidden";

// How often freed memory goes back to the system while the screen stays at rest. The frames
// make about 0.2 MB of it resident again each second (connected, 1920 x 1080); a trim costs well
// under a millisecond.
constexpr std::chrono::milliseconds kReleaseInterval{2000};

// Start-up, a connect and every transition leave freed images and buffers behind, which the C
// library keeps; at rest the frames' short-lived buffers land in ever other parts of that freed
// memory. It goes back to the system when the screen comes to rest and every few seconds while
// the screen stays there and shows.
void releaseMemoryAtRest(HomePage *home)
{
    QObject::connect(home, &HomePage::cameToRest, home, [] { heap::releaseFreed(); });
    auto *timer = new QTimer(home);
    timer->setInterval(kReleaseInterval);
    QObject::connect(timer, &QTimer::timeout, home, [home] {
        if (home->isVisible() && home->atRest())
            heap::releaseFreed();
    });
    timer->start();
}

// The tray and its two options; the tray lives as long as the window.
TrayIcon *makeTray(QMainWindow *window, VpnController *tunnel, PreferenceStore &store)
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
    actions.connectAtStart = [&store] { return connectAtStartEnabled(store); };
    actions.setConnectAtStart = [&store](bool on) {
        try {
            setConnectAtStart(store, on);
        } catch (const std::exception &) {
            // The store could not be written: the menu shows the value it still holds.
        }
    };
    return new TrayIcon(tunnel, std::move(actions), window);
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

    // The store stays in the per-user data folder and lives as long as the program; the tunnel's
    // files are chosen beside it. Everything below borrows it.
    PreferenceStore &store = PreferenceStore::instance();
    VpnController::Options tunnelOptions = tunnelsetup::options(PreferenceStore::folder(), store);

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
        options.home.store = &store;
        root = new VeltoApp(std::move(options));
    } catch (const std::exception &) {
        delete tunnel;
        return false;
    }
    window->setCentralWidget(root);
    releaseMemoryAtRest(root->home());
    if (const QString restReport = qEnvironmentVariable(kRestReportVariable); !restReport.isEmpty())
        reportRest(*root->home(), restReport);

    // A later start hands over to this one: the window that is already there answers it (shown,
    // unless the start came from the login entry).
    QObject::connect(instance(), &SingleInstance::activated, window,
                     [window](const QStringList &arguments) { answerStart(window, arguments); });

    TrayIcon *tray = makeTray(window, tunnel, store);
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
    QTimer::singleShot(0, tunnel, [tunnel, &store, drops = QPointer<DropWatch>(drops)] {
        connectAtStart(*tunnel, store, drops);
    });

    stopTunnelOnQuit(tunnel, kQuitDeadline);
    return true;
}

} // namespace velto
