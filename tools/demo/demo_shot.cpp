// velto-demo-shot FILE [WINDOW-ID]: saves a PNG of an X window (default: the whole screen).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: velto-demo-shot FILE [WINDOW-ID]\n");
        return 2;
    }
    bool ok = true;
    const WId window = args.size() == 3 ? args.at(2).toULongLong(&ok, 0) : 0;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!ok || !screen) {
        std::fprintf(stderr, "velto-demo-shot: no screen or a bad window id\n");
        return 2;
    }
    const QPixmap picture = screen->grabWindow(window);
    if (picture.isNull() || !picture.save(args.at(1), "PNG")) {
        std::fprintf(stderr, "velto-demo-shot: could not save %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
