/*
 * Runs the Linux system-proxy backends against small shell scripts instead of the real desktop
 * tools, so no real proxy setting is touched. Most tests let a script append its name and
 * arguments to one shared record file, then compare that file with the expected command lines. The
 * KDE restore test uses scripts that keep real values, because there the end state matters and not
 * the calls. The remaining tests check that a failing tool surfaces as an exception and that the
 * backend is chosen from the desktop's name and the tools found. The record and the exit-code
 * variable are shared by all tests, so both are reset before each one.
 */
#include "linux_system_proxy.h"
#include "await_blocking.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace velto;

namespace {

// A stand-in tool: records its name and each argument in brackets, one call per line, then exits
// with $FAKE_TOOL_EXIT. The line goes out in one write: calls that run side by side must not
// interleave their pieces.
bool writeTool(const QString &path, const QString &recordPath)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The record path is pasted between single quotes in the script, so it must not contain one
    // itself. The exit code is read from the environment when the script runs, so a test can make
    // an already written tool fail.
    file.write("#!/bin/sh\n"
               "line=\"$(basename \"$0\")\"\n"
               "for argument in \"$@\"; do line=\"$line [$argument]\"; done\n"
               "printf '%s\\n' \"$line\" >> '" + recordPath.toUtf8() + "'\n"
               "exit ${FAKE_TOOL_EXIT:-0}\n");
    // Closed before anyone runs it: this flushes the text, and Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A missing record reads as an empty list, the same as no calls at all. Skipping empty parts drops
// the piece after the last newline, which would otherwise count as an extra line.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestLinuxSystemProxy : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_record;

    // Written on first use and shared by later tests. The script records its own file name, so the
    // name passed here is the first word of each line in the record. An empty string means that
    // the script could not be written.
    QString tool(const char *name)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        if (!QFile::exists(path) && !writeTool(path, m_record))
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_record = m_dir.filePath(QStringLiteral("record.txt"));
    }
    void init()
    {
        // Runs before every test and every data row. Without it, lines of an earlier test would
        // fail the exact comparisons, and the exit code set by failedWritesThrow would make the
        // tools of later tests fail too.
        QFile::remove(m_record);
        qunsetenv("FAKE_TOOL_EXIT");
    }

    void gnomeWritesManualProxyThenNone()
    {
        GnomeSystemProxy proxy(tool("gsettings"));
        QCoro::waitFor(proxy.setServer(QStringLiteral("127.0.0.1:2080")));
        QCoro::waitFor(proxy.setEnabled(true));
        QCoro::waitFor(proxy.setEnabled(false));
        const QStringList expected{
            QStringLiteral("gsettings [set] [org.gnome.system.proxy.http] [host] ['127.0.0.1']"),
            QStringLiteral("gsettings [set] [org.gnome.system.proxy.http] [port] [2080]"),
            QStringLiteral("gsettings [set] [org.gnome.system.proxy.https] [host] ['127.0.0.1']"),
            QStringLiteral("gsettings [set] [org.gnome.system.proxy.https] [port] [2080]"),
            QStringLiteral("gsettings [set] [org.gnome.system.proxy.socks] [host] ['127.0.0.1']"),
            QStringLiteral("gsettings [set] [org.gnome.system.proxy.socks] [port] [2080]"),
            QStringLiteral("gsettings [set] [org.gnome.system.proxy] [ignore-hosts] "
                           "[['localhost', '127.0.0.0/8', '::1', '10.0.0.0/8', '172.16.0.0/12', '192.168.0.0/16']]"),
            QStringLiteral("gsettings [set] [org.gnome.system.proxy] [mode] ['manual']"),
            QStringLiteral("gsettings [set] [org.gnome.system.proxy] [mode] ['none']"),
        };
        // The six address writes run side by side, in any order; the rest follows in order.
        QStringList lines = readLines(m_record);
        // Checked first because QCOMPARE leaves the test on a mismatch, so the sort below never
        // reaches past the end of a short list.
        QCOMPARE(lines.size(), expected.size());
        // The expected list is already in sorted order for these six: "http]" comes before
        // "https]" because the bracket sorts below the letter s, and host comes before port. Only
        // this part is sorted, so that a mode written before the addresses still fails.
        std::sort(lines.begin(), lines.begin() + 6);
        QCOMPARE(lines, expected);
    }

    void kdeWritesKioslavercAndTellsPrograms()
    {
        // The whole record is compared unsorted, so these writes must run strictly one after
        // another. No kreadconfig5 line is expected either: setting the server and switching on or
        // off must not read anything.
        KdeSystemProxy proxy(tool("kwriteconfig5"), tool("kreadconfig5"), tool("dbus-send"));
        QCoro::waitFor(proxy.setServer(QStringLiteral("127.0.0.1:2080")));
        QCoro::waitFor(proxy.setEnabled(true));
        QCoro::waitFor(proxy.setEnabled(false));
        const QString write = QStringLiteral("kwriteconfig5 [--file] [kioslaverc] [--group] [Proxy Settings] [--key] ");
        const QString notice = QStringLiteral("dbus-send [--session] [--type=signal] [/KIO/Scheduler] ");
        // Both signals are expected after switching on and again after switching off, each time
        // behind the ProxyType write, so that programs reading the file again find the new value.
        const QStringList notices{notice + QStringLiteral("[org.kde.KIO.Scheduler.reparseSlaveConfiguration] [string:]"),
                                  notice + QStringLiteral("[org.kde.KIO.Scheduler.reparseConfiguration] [string:]")};
        const QStringList expected = QStringList{
            write + QStringLiteral("[httpProxy] [http://127.0.0.1 2080]"),
            write + QStringLiteral("[httpsProxy] [http://127.0.0.1 2080]"),
            write + QStringLiteral("[socksProxy] [socks://127.0.0.1 2080]"),
            write + QStringLiteral("[NoProxyFor] [localhost,127.0.0.0/8,::1,10.0.0.0/8,172.16.0.0/12,192.168.0.0/16]"),
            write + QStringLiteral("[ReversedException] [false]"),
            write + QStringLiteral("[ProxyType] [1]"),
        } + notices + QStringList{write + QStringLiteral("[ProxyType] [0]")} + notices;
        QCOMPARE(readLines(m_record), expected);
    }

    // kreadconfig and kwriteconfig stand-ins over one folder, a file per entry: what connecting
    // changed comes back as the user had it, and a record of another desktop only switches off.
    void kdeGivesTheUsersEntriesBack()
    {
        QTemporaryDir bin;
        const QString entries = bin.filePath(QStringLiteral("entries"));
        QVERIFY(QDir().mkpath(entries));
        // The entry's file is named by the sixth argument, the key, and the seventh is the value.
        // The quotes around $6 matter because a key such as "Proxy Config Script" contains spaces.
        const auto script = [&](const QString &name, const QByteArray &body) {
            QFile file(bin.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n# --file kioslaverc --group 'Proxy Settings' --key KEY [VALUE]\n"
                       "entry='" + QFile::encodeName(entries) + "'/\"$6\"\n" + body);
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        };
        // An entry without a file prints just a newline and still exits with 0, so to the reader a
        // missing entry looks the same as an empty one.
        script(QStringLiteral("kreadconfig5"), "[ -f \"$entry\" ] && cat \"$entry\"; echo\n");
        script(QStringLiteral("kwriteconfig5"), "printf '%s' \"$7\" > \"$entry\"\n");
        const auto entry = [&](const QString &key) {
            QFile file(entries + QLatin1Char('/') + key);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
        };
        const QMap<QString, QString> users{{QStringLiteral("ProxyType"), QStringLiteral("2")},
                                           {QStringLiteral("Proxy Config Script"), QStringLiteral("http://wpad.corp/p.pac")},
                                           {QStringLiteral("NoProxyFor"), QStringLiteral(".corp,intranet")},
                                           {QStringLiteral("httpProxy"), QStringLiteral("http://corp 3128")}};
        for (auto it = users.cbegin(); it != users.cend(); ++it) {
            QFile file(entries + QLatin1Char('/') + it.key());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value().toUtf8());
        }

        KdeSystemProxy proxy(bin.filePath(QStringLiteral("kwriteconfig5")), bin.filePath(QStringLiteral("kreadconfig5")), QString());
        // Must come before setServer, which overwrites values such as httpProxy; saved later, the
        // record would hold the test's own proxy instead of the user's.
        const QJsonObject saved = awaitBlocking(proxy.save());
        awaitBlocking(proxy.setServer(QStringLiteral("127.0.0.1:2080")));
        awaitBlocking(proxy.setEnabled(true));
        QCOMPARE(entry(QStringLiteral("ProxyType")), QStringLiteral("1"));
        QCOMPARE(entry(QStringLiteral("httpProxy")), QStringLiteral("http://127.0.0.1 2080"));
        QCOMPARE(entry(QStringLiteral("ReversedException")), QStringLiteral("false"));
        awaitBlocking(proxy.restore(saved));
        for (auto it = users.cbegin(); it != users.cend(); ++it)
            QCOMPARE(entry(it.key()), it.value());
        QCOMPARE(entry(QStringLiteral("socksProxy")), QString());

        // ProxyType was just restored to 2, so finding 0 afterwards shows that this call did
        // switch the proxy off.
        awaitBlocking(proxy.restore(QJsonObject{{QStringLiteral("kind"), QStringLiteral("gnome")}}));
        QCOMPARE(entry(QStringLiteral("ProxyType")), QStringLiteral("0"));
    }

    // A write that fails must be reported: the controller then does not claim to be connected.
    void failedWritesThrow_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("toolFails");
        QTest::newRow("tool reports failure") << QStringLiteral("gsettings") << true;
        QTest::newRow("tool missing") << QStringLiteral("no-such-tool") << false;
    }
    void failedWritesThrow()
    {
        QFETCH(QString, program);
        QFETCH(bool, toolFails);
        if (toolFails)
            qputenv("FAKE_TOOL_EXIT", "1");
        // The missing tool is a path in the test folder where nothing is ever written, so starting
        // it fails. The other row has a script that starts properly but exits with 1.
        const QString path = program == QLatin1String("gsettings") ? tool("gsettings") : m_dir.filePath(program);
        GnomeSystemProxy gnome(path);
        // One path serves as both writer and reader, so that save, which needs the reader, fails
        // as well as setEnabled.
        KdeSystemProxy kde(path, path, QString());
        // awaitBlocking has to hand the task's exception on to the caller for this check to work;
        // QCoro::waitFor, used in the tests that expect success, would not return from a task that
        // throws.
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitBlocking(gnome.setEnabled(true)));
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitBlocking(kde.setEnabled(true)));
        // Nothing may be changed when the user's values could not be read.
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitBlocking(gnome.save()));
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitBlocking(kde.save()));
    }

    void picksTheDesktopsBackend_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QString>("expected");
        // With every tool present, the choice depends on the desktop's name alone; the rows with a
        // shorter list then show which tools a backend cannot do without.
        const QStringList all{QStringLiteral("gsettings"), QStringLiteral("kwriteconfig6"), QStringLiteral("kreadconfig6"),
                              QStringLiteral("dbus-send")};
        QTest::newRow("GNOME") << QStringLiteral("GNOME") << all << QStringLiteral("gnome");
        QTest::newRow("Ubuntu") << QStringLiteral("ubuntu:GNOME") << all << QStringLiteral("gnome");
        QTest::newRow("Cinnamon") << QStringLiteral("X-Cinnamon") << all << QStringLiteral("gnome");
        QTest::newRow("KDE") << QStringLiteral("KDE") << all << QStringLiteral("kde");
        // This row also has no dbus-send, so the KDE backend must be chosen even when there is
        // nothing to send the notices with.
        QTest::newRow("KDE with the tools of KDE 5") << QStringLiteral("KDE")
                                                     << QStringList{QStringLiteral("kwriteconfig5"), QStringLiteral("kreadconfig5")}
                                                     << QStringLiteral("kde");
        QTest::newRow("KDE without a reader") << QStringLiteral("KDE") << QStringList{QStringLiteral("kwriteconfig6")}
                                              << QStringLiteral("none");
        QTest::newRow("GNOME without gsettings") << QStringLiteral("GNOME") << QStringList{QStringLiteral("dbus-send")}
                                                 << QStringLiteral("none");
        QTest::newRow("XFCE") << QStringLiteral("XFCE") << all << QStringLiteral("none");
        QTest::newRow("no desktop") << QString() << all << QStringLiteral("none");
    }
    void picksTheDesktopsBackend()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, tools);
        QFETCH(QString, expected);
        // A fresh folder for each row, and the only one searched, so tools of another row or of
        // the machine cannot affect the choice.
        QTemporaryDir bin;
        for (const QString &name : tools)
            QVERIFY(writeTool(bin.filePath(name), m_record));
        const auto proxy = makeLinuxSystemProxy(desktop, {bin.path()});
        QString kind = QStringLiteral("none");
        // When no backend was chosen the pointer is null; both casts then give null and the kind
        // stays "none".
        if (dynamic_cast<GnomeSystemProxy *>(proxy.get()))
            kind = QStringLiteral("gnome");
        else if (dynamic_cast<KdeSystemProxy *>(proxy.get()))
            kind = QStringLiteral("kde");
        QCOMPARE(kind, expected);
    }

    // A relative search-path entry (".", "bin") would let the current folder choose the program.
    void ignoresRelativeSearchFolders()
    {
        QTemporaryDir bin;
        QVERIFY(writeTool(bin.filePath(QStringLiteral("gsettings")), m_record));
        const QString cwd = QDir::currentPath();
        // With the current folder holding a working gsettings, a lookup through "." would succeed,
        // so a null result shows that the entry was skipped and not merely searched in vain.
        QVERIFY(QDir::setCurrent(bin.path()));
        const auto proxy = makeLinuxSystemProxy(QStringLiteral("GNOME"), {QStringLiteral("."), QString()});
        // Put back before the check, because a failing QVERIFY returns at once and would leave the
        // process in a folder that is about to be deleted.
        QDir::setCurrent(cwd);
        QVERIFY(!proxy);
    }
};

// No display is needed, but the application object is: the tasks and the tool processes depend on
// its event handling.
QTEST_GUILESS_MAIN(TestLinuxSystemProxy)
#include "test_linux_system_proxy.moc"
