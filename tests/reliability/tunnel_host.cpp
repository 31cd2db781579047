// The tunnel as the app runs it, without the screen, in a process of its own that a test can kill.
//   tunnel_host save <link>   saves the subscription link (exit 0, or 1 with no output)
//   tunnel_host connect       start-up recovery, then one connect with the app's own options;
//                             prints "state <n>" when the connect has ended, then runs until killed
//                             or asked to end as the app is (SIGTERM, SIGINT, SIGHUP: the app's
//                             quit path); a line "disconnect" on its input disconnects and prints
//                             "state <n>" again
//                             Like the app it first claims to be the user's only one: a later
//                             connect hands its arguments over and ends with 0 at once, and the
//                             first prints "activated" and the arguments, tab-separated
//   tunnel_host start         the start-up recovery alone; prints "recovered <0|1>"
// Everything comes from the environment the test sets (data, runtime and temporary folders,
// PATH with the fake core and proxy tool), as it would for the app.
#include "subscription_store.h"
#include "preference_store.h"
#include "quit_path.h"
#include "single_instance.h"
#include "tunnel_setup.h"
#include "vpn_controller.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QCoro::Task<> disconnectAndSay(velto::VpnController *controller)
{
    try {
        co_await controller->disconnect();
    } catch (const std::exception &) {
    }
    say("state " + QByteArray::number(int(controller->state())));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velto"));
    const QStringList args = app.arguments();
    const QString mode = args.value(1);

    // Standing in for the app, this helper chooses the application's own store.
    velto::PreferenceStore &store = velto::PreferenceStore::instance();
    if (mode == QLatin1String("save")) {
        const auto message = QCoro::waitFor(velto::SubscriptionStore::saveLink(store, args.value(2)));
        return message ? 1 : 0;
    }
    velto::VpnController::Options options = velto::tunnelsetup::options(velto::PreferenceStore::folder(), store);
    const QString config = QDir(options.workDir).filePath(QStringLiteral("config.json"));
    if (mode == QLatin1String("start")) {
        const bool recovered = QCoro::waitFor(velto::VpnController::recoverProxy(options.proxy, options.markerPath, config));
        say("recovered " + QByteArray::number(recovered ? 1 : 0));
        return 0;
    }
    if (mode != QLatin1String("connect"))
        return 2;

    const QString folder = velto::PreferenceStore::folder();
    QDir().mkpath(folder);
    velto::SingleInstance instance(folder, velto::tunnelsetup::instanceSocket(folder));
    if (!instance.claim())
        return instance.handOver(args.mid(2), std::chrono::milliseconds(4000)) ? 0 : 3;
    QObject::connect(&instance, &velto::SingleInstance::activated, &app, [](const QStringList &arguments) {
        say((QStringList{QStringLiteral("activated")} + arguments).join(QLatin1Char('\t')).toUtf8());
    });

    QCoro::waitFor(velto::VpnController::recoverProxy(options.proxy, options.markerPath, config));
    auto *controller = new velto::VpnController(std::move(options), &app);
    velto::stopTunnelOnQuit(controller, std::chrono::milliseconds(3000));
    QCoro::waitFor(controller->connect());
    say("state " + QByteArray::number(int(controller->state())));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(bytes, got);
        if (!pending.contains("disconnect\n"))
            return;
        pending.clear();
        QCoro::connect(disconnectAndSay(controller), controller, [] {});
    });
    return app.exec();
}
