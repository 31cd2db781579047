/*
 * Checks where the tunnel looks for its sing-box program and its working directory, and what the
 * user reads when the program is missing. The tests steer the lookup through PATH, XDG_RUNTIME_DIR
 * and the current directory, which belong to the whole process, so they save the old values first
 * and put them back at the end.
 */
#include "tunnel_setup.h"
#include "preference_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace velto;

class TestTunnelSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placesOnLinux()
    {
        const QByteArray savedPath = qgetenv("PATH");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir bin;
        const QString core = bin.filePath(QStringLiteral("sing-box"));
        // A copy of the fake core under the real program's name, in a directory that the test
        // alone puts on the search path.
        QVERIFY(QFile::copy(QStringLiteral(FAKE_CORE_PATH), core));

        // The first sing-box on the search path, but never through a relative entry.
        qputenv("PATH", "/nonexistent:" + QFile::encodeName(bin.path()) + ":/usr/bin");
        // The first entry does not exist and must be passed over, and the copy must win over
        // /usr/bin, which comes later.
        QCOMPARE(tunnelsetup::locateCore(), core);
        const QString cwd = QDir::currentPath();
        // From inside this directory the entry "." does lead to the copy, so a lookup that
        // accepted relative entries would find it.
        QVERIFY(QDir::setCurrent(bin.path()));
        qputenv("PATH", ".:bin");
        const QString fromRelative = tunnelsetup::locateCore();
        // The directory is restored before the comparison, because a failing QCOMPARE leaves the
        // function at once.
        QDir::setCurrent(cwd);
        // With no usable entry on the path, the answer is the place beside the program, whether or
        // not a file exists there.
        QCOMPARE(fromRelative, QCoreApplication::applicationDirPath() + QStringLiteral("/sing-box"));

        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(bin.path()));
        QCOMPARE(tunnelsetup::workDir(), bin.path() + QStringLiteral("/velto"));
        // Without a runtime directory the folder goes under the shared temporary directory, and
        // the user id keeps the folders of different users apart.
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(tunnelsetup::workDir(), QDir::tempPath() + QStringLiteral("/velto-") + QString::number(::getuid()));

        qputenv("PATH", savedPath);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    // No core beside the program nor on the search path: the message says where it was looked for.
    void missingCoreSaysWhereItLooked()
    {
        const QByteArray savedPath = qgetenv("PATH");
        QTemporaryDir empty1, empty2, work;
        const QString appDir = QCoreApplication::applicationDirPath();
        // A precondition: a core beside the test program would be found, and the message under
        // test would not appear.
        QVERIFY(!QFile::exists(appDir + QStringLiteral("/sing-box")));

        PreferenceStore store(work.filePath(QStringLiteral("profile/preferences.json")));
        VpnController::Options options = tunnelsetup::options(work.filePath(QStringLiteral("profile")), store);
        // Without a proxy backend the test cannot change the proxy settings of the machine it runs
        // on.
        options.proxy = nullptr;
        options.workDir = work.filePath(QStringLiteral("work"));
        // One complete server, so the connect does not fail for want of a server before it looks
        // for the core.
        options.loader = []() -> QCoro::Task<ServerList> {
            co_return ServerList(std::vector<Outbound>{Outbound::parse(R"({"type":"trojan","tag":"0-a","server":"a.example","server_port":443,"password":"p"})")});
        };
        VpnController controller(std::move(options));

        // PATH changes after the options were built, and the message must name these directories:
        // the lookup belongs to the connect. The relative entry between them is left out.
        qputenv("PATH", QFile::encodeName(empty1.path()) + ":relative:" + QFile::encodeName(empty2.path()));
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.state(), VpnState::Error);
        QCOMPARE(controller.message(), QStringLiteral("Exception: sing-box نه کنار برنامه (%1) هست و نه در پوشه‌های PATH (%2:%3)")
                                           .arg(appDir, empty1.path(), empty2.path()));

        // With only a relative entry no directory was searched, so the shorter message names just
        // the program's own folder.
        qputenv("PATH", "relative");
        QCoro::waitFor(controller.connect());
        QCOMPARE(controller.message(), QStringLiteral("Exception: sing-box کنار برنامه (%1) نیست").arg(appDir));
        qputenv("PATH", savedPath);
    }
};

QTEST_GUILESS_MAIN(TestTunnelSetup)
#include "test_tunnel_setup.moc"
