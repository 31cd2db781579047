// velto-make-icon <logo.png> <out.ico> [<png-folder>]
// Writes the program's icon group from the logo, and optionally one PNG per size
// (<png-folder>/<size>x<size>/velto.png, the desktop's icon theme layout).

#include "icon_writer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

// Exits with 2 when arguments are missing and 1 when reading or writing fails. The icon file comes
// first, so a failure in the PNG folder leaves it and the sizes already saved in place.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fputs("usage: velto-make-icon <logo.png> <out.ico> [<png-folder>]\n", stderr);
        return 2;
    }
    const QImage logo(args[1]);
    if (logo.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QFile ico(args[2]);
    // The flush pushes buffered bytes out, so a late write error still reaches the exit code.
    if (!ico.open(QIODevice::WriteOnly) || ico.write(velto::makeIcoFile(logo)) < 0 || !ico.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    if (args.size() > 3) {
        for (const int size : velto::kIconSizes) {
            // Both %2 marks take the same number: size 16 gives "16x16/apps" under the given
            // folder.
            const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[3]).arg(size);
            if (!QDir().mkpath(folder) || !velto::iconImage(logo, size).save(folder + QStringLiteral("/velto.png"))) {
                std::fprintf(stderr, "cannot write into %s\n", qPrintable(folder));
                return 1;
            }
        }
    }
    return 0;
}
