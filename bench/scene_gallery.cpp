// Renders the scene in four states to PNG files: scene_gallery [folder] [width height]

#include "scene_render.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

using namespace velto;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args.at(1) : QStringLiteral(".");
    // Both numbers must be given: with a width alone, 1280 x 720 stands. Text that is no number
    // reads as 0 and ends the run with 2.
    const int width = args.size() > 3 ? args.at(2).toInt() : 1280;
    const int height = args.size() > 3 ? args.at(3).toInt() : 720;
    if (width <= 0 || height <= 0 || !QDir().mkpath(folder))
        return 2;

    // Made once, so the four pictures show the same stars.
    const auto stars = makeStars();
    struct Shot {
        const char *name;
        bench::SceneInputs in;
    };
    // The inner braces fill sim, the two values after them flash and astro: "arriving" has flash
    // 0.35 and astro 0.4.
    const Shot shots[] = {
        {"idle", {{14.2, 0.21, 0.0, 0.0}, 0.0, 0.0}},
        {"connecting", {{16.7, 2.9, 1.0, 0.0}, 0.0, 0.0}},
        {"connected", {{31.4, 4.1, 0.0, 1.0}, 0.0, 1.0}},
        {"arriving", {{18.9, 3.6, 0.05, 0.55}, 0.35, 0.4}},
    };
    QTextStream out(stdout);
    for (const Shot &shot : shots) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        bench::renderScene(image, shot.in, stars);
        const QString file = QDir(folder).filePath(QString::fromLatin1(shot.name) + QStringLiteral(".png"));
        // The first failed save ends the run; pictures already written stay.
        if (!image.save(file))
            return 1;
        out << file << '\n';
    }
    return 0;
}
