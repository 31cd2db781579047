// Makes one change to a preference store and exits; the crash test kills it inside that change.
//   store_writer <file> replace|add|clear
// The change is framed by two access() calls on marker paths, so that a trace shows which system
// calls belong to it.
#include "preference_store.h"

#include <QCoreApplication>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    velto::PreferenceStore store(QString::fromLocal8Bit(argv[1]));
    const QByteArray mode = argv[2];
    ::access("/velto-store-writer/begin", F_OK);
    if (mode == "replace")
        store.write(velto::keys::cachedServers, QString(300 * 1024, QLatin1Char('n')));
    else if (mode == "add")
        store.write(velto::keys::statusUrl, QStringLiteral("http://127.0.0.1/s/status/abcdefghijk"));
    else if (mode == "clear")
        store.clear();
    else
        return 2;
    ::access("/velto-store-writer/end", F_OK);
    return 0;
}
