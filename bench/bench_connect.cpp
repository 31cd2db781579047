// The connect pipeline on a 15,000-link subscription: the work between the download and
// `connected` (on a worker thread, the config file's write on the UI thread), and how long the
// event loop waits meanwhile.
//
//   bench_connect pipeline [--links N] [--rounds R]
//       CPU time and page faults of each step, as SubService::load and VpnController do them: the
//       received bytes as UTF-8, ServerList::fromBody (the list read as text), the cache's
//       value (the list's text, shared, checked as UTF-8), the store's file,
//       ConfigText (sing-box 1.12), writing config.json. Medians of R rounds (default 9), and
//       the first round apart: a connect is a first round (fresh pages cost here).
//   bench_connect frames [--links N] [--core PATH]
//       A real VpnController (the fake core, no system proxy) connecting to a subscription of N
//       links (default 15,000, Base64) served on 127.0.0.1 by a child process, with a 16 ms
//       timer on the same event loop: the longest gap between its ticks from the tap to
//       `connected`, the first tick after the tap, and the CPU time over the connect of the
//       process and of the UI thread alone.
//
// Run pinned to one core: taskset -c 0 bench_connect pipeline
#include "await_blocking.h"
#include "body_server.h"
#include "config_text.h"
#include "core_version.h"
#include "http_client.h"
#include "link_maker.h"
#include "preference_store.h"
#include "server_list.h"
#include "sub_service.h"
#include "vpn_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace velto;

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Minor page faults of this process so far: a fresh page's first touch, the cost that sets a
// first round apart on the virtual machines we measure on.
double minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray makeBody(std::size_t links)
{
    const std::string body = bench::base64(bench::makeBody(links, false));
    return QByteArray::fromStdString(body);
}

// Serves the body to every request on 127.0.0.1 and prints the port.
int serve(std::size_t links)
{
    const QByteArray body = makeBody(links);
    return serveBody(body);
}

// The steps in the order the app runs them; each one's CPU time per round.
int pipeline(std::size_t links, int rounds)
{
    const QByteArray body = makeBody(links); // as the HTTP client hands the bytes over
    const QByteArray contentType = "text/plain; charset=utf-8";
    const auto version = parseCoreVersion("sing-box version 1.12.0");
    QTemporaryDir dir;
    PreferenceStore::setFolderOverride(dir.path());
    PreferenceStore &store = PreferenceStore::instance();
    store.write(keys::subUrl, QStringLiteral("http://127.0.0.1:1/s/abcdefghij"));
    const QString configPath = dir.filePath(QStringLiteral("config.json"));

    static const char *names[] = {"body as UTF-8", "ServerList::fromBody", "cache value", "store write",
                                  "ConfigText", "write config.json"};
    constexpr int kSteps = 6;
    std::vector<double> cpu[kSteps], faults[kSteps], totalCpu, totalWall, totalFaults;
    std::size_t servers = 0, configBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        double marks[kSteps + 1], faultMarks[kSteps + 1];
        const auto mark = [&](int step) {
            marks[step] = cpuMs();
            faultMarks[step] = minorFaults();
        };
        QElapsedTimer wall;
        wall.start();
        mark(0);
        // SubService::load, after the download
        PreferenceStore::PendingWrite cache = store.pending();
        const std::optional<QByteArray> text = HttpClient::bodyAsUtf8(body, contentType);
        if (!text)
            return 1;
        mark(1);
        ServerList list = ServerList::fromBody(std::string_view(text->constData(), size_t(text->size())));
        mark(2);
        cache.setUtf8(keys::cachedServers, list.sharedArrayText());
        mark(3);
        cache.run();
        if (!store.finish(std::move(cache)))
            return 1;
        mark(4);
        // VpnController::startCore
        servers = list.size();
        const ConfigText config(std::move(list), version);
        mark(5);
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        configBytes = 0;
        for (const std::string_view piece : config.pieces()) {
            if (file.write(piece.data(), qint64(piece.size())) != qint64(piece.size()))
                return 1;
            configBytes += piece.size();
        }
        if (!file.flush())
            return 1;
        file.close();
        mark(6);
        totalWall.push_back(double(wall.nsecsElapsed()) * 1e-6);
        for (int i = 0; i < kSteps; ++i) {
            cpu[i].push_back(marks[i + 1] - marks[i]);
            faults[i].push_back(faultMarks[i + 1] - faultMarks[i]);
        }
        totalCpu.push_back(marks[kSteps] - marks[0]);
        totalFaults.push_back(faultMarks[kSteps] - faultMarks[0]);
    }
    std::printf("connect pipeline: %zu links, body %.2f MB Base64, %zu servers, config %.2f MB; %d rounds, medians\n",
                links, double(body.size()) / 1e6, servers, double(configBytes) / 1e6, rounds);
    for (int i = 0; i < kSteps; ++i)
        std::printf("  %-22s CPU %7.2f ms (first round %.2f ms)  page faults %5.0f (first round %.0f)\n", names[i],
                    median(cpu[i]), cpu[i][0], median(faults[i]), faults[i][0]);
    std::printf("  %-22s CPU %7.2f ms (first round %.2f ms)  page faults %5.0f (first round %.0f), wall %.2f ms\n",
                "total", median(totalCpu), totalCpu[0], median(totalFaults), totalFaults[0], median(totalWall));
    return servers == links ? 0 : 1;
}

int frames(std::size_t links, const QString &corePath)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), QString::number(links)});
    if (!server.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 2;
    }
    const QByteArray port = server.readLine().trimmed();

    QTemporaryDir dir;
    PreferenceStore::setFolderOverride(dir.filePath(QStringLiteral("store")));
    PreferenceStore::instance().write(keys::subUrl, QStringLiteral("http://127.0.0.1:%1/s/abc").arg(QString::fromLatin1(port)));
    qputenv("FAKE_CORE_RUN", "stay");
    qputenv("FAKE_CORE_VERSION", "1.12.0");

    VpnController::Options options;
    options.loader = [] { return SubService::load(PreferenceStore::instance(), std::chrono::seconds(60)); };
    options.grace = std::chrono::milliseconds(300);
    options.corePath = corePath;
    options.workDir = dir.filePath(QStringLiteral("work"));
    options.versionDeadline = std::chrono::milliseconds(5000);
    VpnController controller(options);

    // The frame clock: a 16 ms timer on the UI thread, as the scene's animation runs.
    QElapsedTimer clock;
    qint64 lastTick = -1, longest = 0, firstTick = -1, tapAt = -1, connectedAt = -1;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(16);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (tapAt >= 0 && connectedAt < 0) {
            if (firstTick < 0)
                firstTick = now - tapAt;
            longest = std::max(longest, now - std::max(lastTick, tapAt));
        }
        lastTick = now;
    });
    double cpuAtTap = 0, cpuAtConnected = 0, uiCpuAtTap = 0, uiCpuAtConnected = 0;
    QObject::connect(&controller, &VpnController::changed, [&] {
        if (controller.state() != VpnState::Connecting && connectedAt < 0 && tapAt >= 0) {
            connectedAt = clock.nsecsElapsed();
            cpuAtConnected = cpuMs();
            uiCpuAtConnected = threadCpuMs();
            // the gap that ends at `connected` counts too
            longest = std::max(longest, connectedAt - std::max(lastTick, tapAt));
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    });
    clock.start();
    ticks.start();
    // the tap comes on a tick, as a click does between frames
    QTimer::singleShot(100, [&] {
        tapAt = clock.nsecsElapsed();
        cpuAtTap = cpuMs();
        uiCpuAtTap = threadCpuMs();
        QCoro::connect(controller.connect(), &controller, [] {});
    });
    QCoreApplication::exec();
    const VpnState state = controller.state();
    const QString message = controller.message();
    awaitBlocking(controller.shutdown());
    server.kill();
    server.waitForFinished(5000);

    std::printf("connect with %zu links: %s (%s)\n", links, state == VpnState::Connected ? "connected" : "NOT connected",
                qPrintable(message));
    std::printf("  tap to connected %.1f ms (grace %lld ms included), CPU %.1f ms, of which the UI thread %.1f ms\n",
                double(connectedAt - tapAt) * 1e-6, static_cast<long long>(options.grace.count()),
                cpuAtConnected - cpuAtTap, uiCpuAtConnected - uiCpuAtTap);
    std::printf("  first tick after the tap %.1f ms; longest interval between ticks %.1f ms\n", double(firstTick) * 1e-6,
                double(longest) * 1e-6);
    return state == VpnState::Connected ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--serve"))
        return serve(args[2].toULong());
    std::size_t links = 15000;
    int rounds = 9;
    QString core = QStringLiteral(VELTO_FAKE_CORE);
    bool usage = false;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--links") && i + 1 < args.size())
            links = args[++i].toULong();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--core") && i + 1 < args.size())
            core = args[++i];
        else
            usage = true;
    }
    if (!usage && args.size() >= 2 && args[1] == QLatin1String("pipeline"))
        return pipeline(links, rounds);
    if (!usage && args.size() >= 2 && args[1] == QLatin1String("frames"))
        return frames(links, core);
    std::fprintf(stderr, "usage: bench_connect pipeline [--links N] [--rounds R] | frames [--links N] [--core PATH]\n");
    return 64;
}
