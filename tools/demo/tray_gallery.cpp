// velto-demo-tray <folder> <core>: the tray icon in each state and its open menu, as pictures of
// the screen's tray corner. Needs a desktop with a tray (scripts/tray-shots starts one on a
// virtual display). The tunnel runs against the given stand-in core; no proxy is touched.
#include "drop_watch.h"
#include "tray_icon.h"
#include "velto_app.h"
#include "vpn_controller.h"

#include <QAction>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace velto;
using namespace std::chrono_literals;

namespace {

// Set in main before run() starts; shot() builds its paths from it.
QString g_folder;

// Captures what is on the screen at this moment, so callers first sleep long enough for the tray
// to be redrawn.
void shot(const QString &name)
{
    // The tray's corner of the screen, twice as large: icons are 22 pixels.
    QScreen *screen = QGuiApplication::primaryScreen();
    // The top right 420 by 260 pixels; on a screen 1920 wide the area starts at x = 1500.
    const QRect corner(screen->geometry().width() - 420, 0, 420, 260);
    const QPixmap grab = screen->grabWindow(0, corner.x(), corner.y(), corner.width(), corner.height());
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    // The fast transformation repeats pixels instead of blending them, so small icons stay sharp
    // at 840 by 520.
    grab.scaled(grab.size() * 2, Qt::KeepAspectRatio, Qt::FastTransformation).save(path);
    std::printf("%s\n", qPrintable(path));
}

// Looks every 50 ms, at most 200 times, so it gives up after about ten seconds without telling. A
// caller that depends on the result must test it again. The function is taken by value so that it
// survives the suspensions.
QCoro::Task<> waitFor(std::function<bool()> done)
{
    for (int i = 0; i < 200 && !done(); ++i)
        co_await QCoro::sleepFor(50ms);
}

// Walks one tunnel through its states and takes six pictures. The locals live in the coroutine's
// frame until it returns, which keeps the references held by the lambdas below valid.
QCoro::Task<int> run(QString core)
{
    co_await waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::fprintf(stderr, "no tray on this display\n");
        co_return 1;
    }
    QTemporaryDir work;
    QString corePath = core;
    VpnController::Options o;
    o.loader = []() -> QCoro::Task<ServerList> {
        std::vector<Outbound> list;
        for (int i = 1; i <= 6; ++i)
            list.push_back({{"type", "shadowsocks"}, {"tag", std::to_string(i)}, {"server", "s.example.com"},
                            {"server_port", 8388}, {"method", "aes-256-gcm"}, {"password", "pw"}});
        co_return ServerList(list);
    };
    // Reads the variable at each call, so changing corePath later redirects the next connection
    // attempt.
    o.locateCore = [&corePath] { return corePath; };
    o.grace = 1500ms;
    o.workDir = work.filePath(QStringLiteral("work"));
    VpnController tunnel(std::move(o));
    // These two flags stand behind the menu's switches, so the gallery changes no real login or
    // start setting.
    bool login = false, connectAtStart = true;
    TrayIcon::Actions actions;
    actions.startAtLogin = [&login] { return login; };
    actions.setStartAtLogin = [&login](bool on) { login = on; return true; };
    actions.connectAtStart = [&connectAtStart] { return connectAtStart; };
    actions.setConnectAtStart = [&connectAtStart](bool on) { connectAtStart = on; };
    TrayIcon tray(&tunnel, actions);
    DropWatch drops(&tunnel);
    QObject::connect(&drops, &DropWatch::dropped, &tray, &TrayIcon::notifyDrop);

    co_await QCoro::sleepFor(800ms);
    shot(QStringLiteral("1_disconnected"));

    // Not awaited: the coroutine must go on while the tunnel is still connecting to catch that
    // state.
    QCoro::connect(tunnel.toggle(), &tunnel, [] {});
    co_await QCoro::sleepFor(600ms);
    shot(QStringLiteral("2_connecting"));

    co_await waitFor([&tunnel] { return tunnel.state() != VpnState::Connecting; });
    co_await QCoro::sleepFor(300ms);
    // The pointer over the icon brings up its tooltip.
    QCursor::setPos(tray.icon()->geometry().center());
    co_await QCoro::sleepFor(1500ms);
    shot(QStringLiteral("3_connected_tooltip"));
    // Takes the pointer off the icon so that the tooltip does not stay in the menu's picture.
    QCursor::setPos(QPoint(10, 500));
    co_await QCoro::sleepFor(300ms);

    const QRect at = tray.icon()->geometry();
    // popup() returns at once, where exec() would block until the menu closed and leave no chance
    // for the picture.
    tray.menu()->popup(QPoint(at.left() - 200, at.bottom() + 4));
    co_await QCoro::sleepFor(800ms);
    shot(QStringLiteral("4_menu_connected"));
    tray.menu()->hide();

    // The core dies: the icon dims and the drop is told once.
    for (QProcess *process : tunnel.findChildren<QProcess *>())
        ::kill(pid_t(process->processId()), SIGKILL);
    // SIGKILL lets the core do no closing work, and the controller notices the loss only through
    // the event loop, hence the wait.
    co_await waitFor([&tunnel] { return tunnel.state() != VpnState::Connected; });
    co_await QCoro::sleepFor(1200ms);
    shot(QStringLiteral("5_dropped_notification"));

    // Points at a file this program does not create, so the next toggle has no core to start. That
    // call is awaited because its outcome is what the picture shows.
    corePath = work.filePath(QStringLiteral("no-core"));
    co_await tunnel.toggle();
    co_await QCoro::sleepFor(600ms);
    shot(QStringLiteral("6_error"));
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: velto-demo-tray <folder> <core>\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);
    VeltoApp::loadFonts();
    QApplication::setQuitOnLastWindowClosed(false);
    // Stays 1 unless run() delivers its own result, so an early end of the event loop counts as
    // failure.
    int code = 1;
    QCoro::connect(run(QString::fromLocal8Bit(argv[2])), &app, [&code](int result) {
        code = result;
        QCoreApplication::quit();
    });
    app.exec();
    return code;
}
