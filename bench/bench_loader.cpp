// The subscription loader on a body at the 64 MiB cap: wall time, CPU time and peak resident
// memory of one SubService::load, the HTTP exchange included. The body is made and served by a
// child process (this program with --serve), so that the figures are the loader's alone.
//
//   bench_loader SHAPE      SHAPE: short | short-base64 | long-names | one-name
//
// short:        about 1.9 million short Trojan links (64 MiB), plain text
// short-base64: the same links up to 48 MiB, in Base64 (64 MiB)
// long-names:   20,500 links of about 3.3 KB each (long names), so that all 20,000 kept are large
// one-name:     one link whose name is 63 MiB
#include "await_blocking.h"
#include "body_server.h"
#include "preference_store.h"
#include "sub_service.h"

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace velto;

namespace {

constexpr qsizetype kCap = qsizetype(64) << 20;

QByteArray makeBody(const QString &shape)
{
    QByteArray body;
    body.reserve(kCap);
    if (shape == QLatin1String("short") || shape == QLatin1String("short-base64")) {
        const qsizetype limit = shape == QLatin1String("short") ? kCap - 64 : (qsizetype(48) << 20) - 64;
        for (int i = 0; body.size() < limit - 64; ++i)
            body += "trojan://pw@s" + QByteArray::number(i) + ".example:443#n" + QByteArray::number(i) + '\n';
        if (shape == QLatin1String("short-base64"))
            body = body.toBase64();
    } else if (shape == QLatin1String("long-names")) {
        const QByteArray name(3100, 'x');
        for (int i = 0; i < 20500; ++i)
            body += "vless://uuid-" + QByteArray::number(i) + "@s" + QByteArray::number(i)
                    + ".example:443?security=tls&type=ws&path=%2Fws#" + name + QByteArray::number(i) + '\n';
    } else if (shape == QLatin1String("one-name")) {
        body = "vless://uuid@s.example:443?security=tls#" + QByteArray(kCap - 128, 'n') + '\n';
    }
    return body;
}

// Serves the body of `shape` to every request on 127.0.0.1 and prints the port.
int serve(const QString &shape)
{
    const QByteArray body = makeBody(shape);
    if (body.isEmpty() || body.size() > kCap)
        return 2;
    return serveBody(body);
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--serve"))
        return serve(args[2]);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_loader short|short-base64|long-names|one-name\n");
        return 64;
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), args[1]});
    if (!server.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 2;
    }
    const QByteArray port = server.readLine().trimmed();

    QTemporaryDir storeFolder;
    PreferenceStore store(QDir(storeFolder.path()).filePath(QStringLiteral("preferences.json")));
    store.write(keys::subUrl,
                QStringLiteral("http://127.0.0.1:%1/s/abcdefghijk").arg(QString::fromLatin1(port)));
    const long baseline = peakMiB();
    const double cpuBefore = cpuMs();
    QElapsedTimer clock;
    clock.start();
    std::size_t servers = 0;
    try {
        servers = awaitBlocking(SubService::load(store, std::chrono::seconds(120))).size();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "load failed: %s\n", error.what());
    }
    const qint64 wall = clock.elapsed();
    const double cpu = cpuMs() - cpuBefore;
    const qint64 storeBytes = QFileInfo(store.filePath()).size();
    server.kill();
    server.waitForFinished(5000);

    std::printf("%-13s servers %6zu  wall %6lld ms  cpu %6.0f ms  peak %5ld MiB (before the load %ld MiB)  store %.1f MiB\n",
                qPrintable(args[1]), servers, static_cast<long long>(wall), cpu, peakMiB(), baseline,
                double(storeBytes) / (1 << 20));
    return servers > 0 ? 0 : 1;
}
