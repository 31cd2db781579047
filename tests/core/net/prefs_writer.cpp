// Rewrites a preference store without pause until killed; prints each finished round.
// Round n stores "blob" = 256 KiB of one letter ('a' for even n, 'b' for odd) and "round" = n.
#include "preference_store.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    velto::PreferenceStore store(QString::fromLocal8Bit(argv[1]));
    for (int round = 0;; ++round) {
        const QChar letter = QLatin1Char(round % 2 ? 'b' : 'a');
        store.write(QStringLiteral("blob"), QString(256 * 1024, letter));
        store.write(QStringLiteral("round"), QString::number(round));
        std::printf("%d\n", round);
        std::fflush(stdout);
    }
}
