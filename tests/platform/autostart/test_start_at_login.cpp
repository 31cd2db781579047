// The XDG autostart entry, in a temporary configuration folder (never the user's own).
#include "start_at_login.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace velto;

class TestStartAtLogin : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    QString entryText() const
    {
        QFile file(m_config.filePath(QStringLiteral("autostart/velto.desktop")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void entryIsTheSetting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/opt/velto/bin/velto") << QStringLiteral("Exec=\"/opt/velto/bin/velto\" \"--tray\"");
        // Spaces, a quote, a dollar and a percent survive the desktop's own unquoting.
        QTest::newRow("odd characters") << QStringLiteral("/home/u/My Apps/v\"e$l%to")
                                        << QStringLiteral("Exec=\"/home/u/My Apps/v\\\\\"e\\\\$l%%to\" \"--tray\"");
    }

    void entryIsTheSetting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const StartAtLogin login(program, QStringLiteral("--tray"));
        QCOMPARE(login.location(), m_config.filePath(QStringLiteral("autostart/velto.desktop")));
        QVERIFY(!login.isEnabled());

        QVERIFY(login.setEnabled(true));
        QVERIFY(login.isEnabled());
        const QStringList lines = entryText().split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY2(lines.contains(exec), qPrintable(entryText()));

        // Switched off: the file is gone, and switching off again is no failure.
        QVERIFY(login.setEnabled(false));
        QVERIFY(!QFile::exists(login.location()));
        QVERIFY(!login.isEnabled());
        QVERIFY(login.setEnabled(false));
    }

    void relativeProgramRefused()
    {
        // The session starts it from no particular folder: a relative path would start nothing.
        const StartAtLogin login(QStringLiteral("velto"), QStringLiteral("--tray"));
        QVERIFY(!login.setEnabled(true));
        QVERIFY(!login.isEnabled());
    }
};

QTEST_GUILESS_MAIN(TestStartAtLogin)
#include "test_start_at_login.moc"
