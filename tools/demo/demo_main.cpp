// velto-demo-server: the loopback subscription and gateway server of the Velto demo.
//
//   velto-demo-server [--http-port N] [--https-port N --cert FILE --key FILE]
//                     [--token T] [--state S] [--update] [--ready FILE] [--journal FILE] [--menu]
//
// Switch the account with GET /demo?state=<active|quota|suspended|expired|banned>, announce or
// withdraw a newer build with GET /demo?update=on|off, or with the menu on the terminal; hold the
// subscription's answers with GET /demo?hold=on until GET /demo?hold=off.
#include "demo_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using velto::demo::DemoServer;
using velto::demo::Served;

namespace {

// One stream serves all of standard output and is built at the first call. QTextStream buffers, so
// text reaches the terminal or a pipe only after a flush.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Shows the current account and build, then the choices. The numbers start at 1 and follow the
// order of accountStates(), so "2" is quota; the input handler subtracts one again. The closing
// flush is needed because the prompt has no line end, and it also pushes out what the handler
// wrote just before.
void printMenu(const DemoServer &server)
{
    const QStringList states = velto::demo::accountStates();
    out() << "\naccount: " << server.state() << ", newer build: " << (server.newerBuild() ? "announced" : "none") << '\n';
    for (int i = 0; i < states.size(); ++i)
        out() << "  " << i + 1 << "  " << states.at(i) << '\n';
    out() << "  u  announce a newer build / withdraw it\n  q  quit\n> " << Qt::flush;
}

} // namespace

// Returns 2 for an unknown state, 1 when a port, certificate, journal or ready file fails, and
// otherwise the event loop's result. State and build are set before any port opens, so the first
// request already sees them.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velto-demo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback subscription and gateway server for the Velto demo."));
    parser.addHelpOption();
    const QCommandLineOption httpPort(QStringLiteral("http-port"), QStringLiteral("Plain HTTP port (0: a free one)."),
                                      QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption httpsPort(QStringLiteral("https-port"), QStringLiteral("HTTPS port for the gateway role."),
                                       QStringLiteral("port"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("PEM certificate for HTTPS."), QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key for HTTPS."), QStringLiteral("file"));
    const QCommandLineOption token(QStringLiteral("token"), QStringLiteral("Subscription token."), QStringLiteral("token"),
                                   QStringLiteral("velto-demo-account"));
    const QCommandLineOption state(QStringLiteral("state"), QStringLiteral("Account state at start."),
                                   QStringLiteral("state"), QStringLiteral("active"));
    const QCommandLineOption update(QStringLiteral("update"), QStringLiteral("Announce a newer build from the start."));
    const QCommandLineOption ready(QStringLiteral("ready"), QStringLiteral("Write the subscription link here once listening."),
                                   QStringLiteral("file"));
    const QCommandLineOption journal(QStringLiteral("journal"),
                                     QStringLiteral("Append one line per answered request: path, status, detail."),
                                     QStringLiteral("file"));
    const QCommandLineOption menu(QStringLiteral("menu"), QStringLiteral("Read menu choices from the terminal."));
    parser.addOptions({httpPort, httpsPort, cert, key, token, state, update, ready, journal, menu});
    // process() ends the program itself on --help or an unknown option, so the code below sees
    // only a command line that parsed.
    parser.process(app);

    DemoServer server(parser.value(token));
    if (!server.select(parser.value(state))) {
        std::fprintf(stderr, "velto-demo-server: unknown state\n");
        return 2;
    }
    server.announce(parser.isSet(update));
    // With the default 0 the system picks the port, so its number is known only after this call.
    // Everything printed or written later asks the server for it instead of the option.
    if (!server.listenHttp(static_cast<quint16>(parser.value(httpPort).toUInt()))) {
        std::fprintf(stderr, "velto-demo-server: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(httpPort)));
        return 1;
    }
    // An empty string means success, any other text is the reason for the failure. Leaving out
    // --cert or --key gives an empty file name, which cannot be opened, so that ends here too.
    if (parser.isSet(httpsPort)) {
        const QString error = server.listenHttps(static_cast<quint16>(parser.value(httpsPort).toUInt()),
                                                 parser.value(cert), parser.value(key));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "velto-demo-server: HTTPS on 127.0.0.1:%s: %s\n", qPrintable(parser.value(httpsPort)),
                         qPrintable(error));
            return 1;
        }
    }

    // Lives in main's scope because the handler below keeps a reference to it while the event loop
    // runs. Append mode keeps the lines of earlier runs.
    QFile journalFile(parser.value(journal));
    if (parser.isSet(journal) && !journalFile.open(QIODevice::Append | QIODevice::Text)) {
        std::fprintf(stderr, "velto-demo-server: cannot write the journal\n");
        return 1;
    }
    // Connected even without --journal; the file is then closed and the handler returns at once.
    // Flushing after each line lets a script that follows the file see a request as soon as it is
    // answered. A status poll of an active account is logged with 200 and "active".
    QObject::connect(&server, &DemoServer::served, &app, [&journalFile](const Served &served) {
        if (!journalFile.isOpen())
            return;
        journalFile.write(QStringLiteral("%1\t%2\t%3\n").arg(served.path).arg(served.status).arg(served.detail).toUtf8());
        journalFile.flush();
    });

    out() << "Velto demo server\n  subscription link: " << server.subscriptionLink() << '\n';
    if (server.httpsPort() != 0)
        out() << "  gateway (update file, download page): https://127.0.0.1:" << server.httpsPort() << '\n';
    out() << Qt::flush;

    // A script can wait for this file: both listeners are open by now. QSaveFile writes to a
    // temporary file and renames it in commit(), so a reader never finds half a link.
    if (parser.isSet(ready)) {
        QSaveFile file(parser.value(ready));
        if (!file.open(QIODevice::WriteOnly) || file.write(server.subscriptionLink().toUtf8() + '\n') < 0 || !file.commit()) {
            std::fprintf(stderr, "velto-demo-server: cannot write %s\n", qPrintable(parser.value(ready)));
            return 1;
        }
    }

    // Declared outside the block so that the notifier, and the reference its handler holds, last
    // until exec() returns.
    std::unique_ptr<QSocketNotifier> input;
    if (parser.isSet(menu)) {
        // The notifier brings terminal input into the same event loop as the sockets, so menu and
        // requests change the server from one thread and need no lock.
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&server, &input] {
            char line[64] = {};
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (n <= 0) { // the terminal went away: keep serving, stop reading
                // At end of input the descriptor stays readable, so an enabled notifier would fire
                // again and again.
                input->setEnabled(false);
                return;
            }
            const QString choice = QString::fromLatin1(line, n).trimmed();
            const QStringList states = velto::demo::accountStates();
            bool number = false;
            // "3" gives index 2, suspended. "0" gives -1 and "9" gives 8, both outside the list,
            // and text that is no number clears the flag; such input only prints the menu again.
            const int index = choice.toInt(&number) - 1;
            if (number && index >= 0 && index < states.size()) {
                server.select(states.at(index));
                out() << "The app shows it at its next status poll: at each connect, and every 60 seconds.\n";
            } else if (choice == QStringLiteral("u")) {
                server.announce(!server.newerBuild());
                out() << "The app checks for an update once, when it starts.\n";
            } else if (choice == QStringLiteral("q")) {
                QCoreApplication::quit();
                return;
            }
            printMenu(server);
        });
        printMenu(server);
    }
    return app.exec();
}
