// velto-demo-shot FILE [X Y WIDTH HEIGHT]: saves a PNG of the screen, or of one area of it (a
// window's area, with any dialog over it).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <array>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 && args.size() != 6) {
        std::fprintf(stderr, "usage: velto-demo-shot FILE [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    std::array<int, 4> area{0, 0, -1, -1};
    bool ok = true;
    for (int i = 2; i < args.size() && ok; ++i)
        area[size_t(i - 2)] = args.at(i).toInt(&ok);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!ok || !screen) {
        std::fprintf(stderr, "velto-demo-shot: no screen or a bad area\n");
        return 2;
    }
    const QPixmap picture = screen->grabWindow(0, area[0], area[1], area[2], area[3]);
    if (picture.isNull() || !picture.save(args.at(1), "PNG")) {
        std::fprintf(stderr, "velto-demo-shot: could not save %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
