// Start-up and memory of the whole screen: screen_bench [idle seconds]
// Prints the time from the process's start (the kernel's record, so loading the libraries counts)
// to the end of the first frame of the main view, then, after the idle seconds with the scene
// animating, the resident memory now and at its peak. The profile is a temporary one holding a
// subscription whose servers refuse connections at once, so no network wait is measured.
#include "preference_store.h"
#include "home_page.h"
#include "status_panel.h"
#include "tunnel_setup.h"
#include "velto_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Seconds since boot when this process started, from /proc/self/stat (field 22, clock ticks).
double processStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
}

double sinceBoot()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Notes the end of the first paint of the last layer of the main view.
class FirstFrame : public QObject {
public:
    double at = -1;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (at < 0 && event->type() == QEvent::Paint) {
            static_cast<QWidget *>(watched)->removeEventFilter(this);
            // Let the paint finish and the backing store flush first.
            QTimer::singleShot(0, this, [this] { at = sinceBoot(); });
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir profile;
    velto::PreferenceStore store(QDir(profile.path()).filePath(QStringLiteral("preferences.json")));
    store.write(velto::keys::subUrl, QStringLiteral("http://127.0.0.1:1/s/abcdefghij12"));
    store.write(velto::keys::statusUrl, QStringLiteral("http://127.0.0.1:1/s/status/abcdefghij12"));

    velto::VpnController tunnel(velto::tunnelsetup::options(profile.path(), store));
    velto::VeltoApp::Options options;
    options.home.tunnel = &tunnel;
    options.home.store = &store;
    options.home.gatewayOrigin = QStringLiteral("http://127.0.0.1:1");
    velto::VeltoApp app(options);
    FirstFrame first;
    app.home()->statusPanel()->installEventFilter(&first);
    app.resize(1280, 720);
    app.show();

    QTimer::singleShot(idleSeconds * 1000, &qapp, &QCoreApplication::quit);
    qapp.exec();

    const bool main = app.home()->mode() == velto::HomePage::Mode::Main;
    std::printf("first frame of the main view: %.0f ms after process start%s\n",
                (first.at - processStart()) * 1000.0, main ? "" : " (NOT the main view)");
    std::printf("memory after %d s idle on the main view: rss %.1f MB, peak rss %.1f MB\n", idleSeconds,
                double(statusKb("VmRSS:")) / 1024.0, double(statusKb("VmHWM:")) / 1024.0);
    return first.at > 0 && main ? 0 : 1;
}
