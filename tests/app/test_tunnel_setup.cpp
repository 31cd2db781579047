#include "tunnel_setup.h"

#include <QCoreApplication>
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
        QVERIFY(QFile::copy(QStringLiteral(FAKE_CORE_PATH), core));

        // The first sing-box on the search path, but never through a relative entry.
        qputenv("PATH", "/nonexistent:" + QFile::encodeName(bin.path()) + ":/usr/bin");
        QCOMPARE(tunnelsetup::locateCore(), core);
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(bin.path()));
        qputenv("PATH", ".:bin");
        const QString fromRelative = tunnelsetup::locateCore();
        QDir::setCurrent(cwd);
        QCOMPARE(fromRelative, QCoreApplication::applicationDirPath() + QStringLiteral("/sing-box"));

        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(bin.path()));
        QCOMPARE(tunnelsetup::workDir(), bin.path() + QStringLiteral("/velto"));
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(tunnelsetup::workDir(), QDir::tempPath() + QStringLiteral("/velto-") + QString::number(::getuid()));

        qputenv("PATH", savedPath);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
};

QTEST_GUILESS_MAIN(TestTunnelSetup)
#include "test_tunnel_setup.moc"
