/*
 * Runs the velto-sub program as a child process and checks what a caller sees of it: exit code,
 * standard output and standard error. Successful parsing gives code 0, the exact JSON text and a
 * silent standard error; bad input or usage gives code 2, no output and a single error line.
 * initTestCase() writes the input files first, because the data functions put their paths into the
 * rows. Every run goes through runTool().
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Covers three cases at once. The name of the first link is percent-encoded and comes out as a
// flag, the middle line is dropped without using up a number, and the last link has no name, so
// its tag is "1-ss".
const char *kBody = "vless://u@v.example:443?security=tls#%F0%9F%87%A9%F0%9F%87%AA\nnot a link\nss://aes-128-gcm:pw@s.example:8388\n";
const char *kRecords =
    R"([{"type":"vless","tag":"0-🇩🇪","server":"v.example","server_port":443,"uuid":"u",)"
    R"("tls":{"enabled":true,"server_name":"v.example","utls":{"enabled":true,"fingerprint":"chrome"}}},)"
    R"({"type":"shadowsocks","tag":"1-ss","server":"s.example","server_port":8388,"method":"aes-128-gcm","password":"pw"}])"
    "\n";

struct Run {
    // Stays -1 when the tool fails to start, runs too long or crashes. The tests expect 0 or 2, so
    // each of these fails the comparison.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runTool(const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral(VELTO_SUB_PATH), args);
    Run run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    // Gives the tool its end of input. Without it, a run that reads standard input would wait
    // until the time limit, even when there is nothing to send.
    process.closeWriteChannel();
    // After a crash the exit code means nothing, so only a normal exit is passed on.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestVeltoSub : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void results_data();
    void results();
    void failures_data();
    void failures();
    void configWrapsTheRecords();

private:
    QTemporaryDir m_dir;
    QString m_links;
    QString m_broken;
};

void TestVeltoSub::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_links = m_dir.filePath(QStringLiteral("links.txt"));
    m_broken = m_dir.filePath(QStringLiteral("latin1.txt"));
    QFile links(m_links);
    QVERIFY(links.open(QIODevice::WriteOnly));
    // The file holds the links in Base64 while the standard input rows send them plain. Both
    // expect kRecords, so the two forms have to parse alike.
    links.write(QByteArray(kBody).toBase64());
    links.close();
    QFile broken(m_broken);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // 0xE9 is an accented e in Latin-1. In UTF-8 it would open a three-byte sequence, but a line
    // feed follows, so the file isn't valid UTF-8.
    broken.write("vless://u@h:1#caf\xE9\n");
}

void TestVeltoSub::results_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("file") << QStringList{QStringLiteral("parse"), m_links} << QByteArray() << QByteArray(kRecords);
    QTest::newRow("dash is standard input") << QStringList{QStringLiteral("parse"), QStringLiteral("-")} << QByteArray(kBody)
                                            << QByteArray(kRecords);
    QTest::newRow("no file is standard input") << QStringList{QStringLiteral("parse")} << QByteArray(kBody) << QByteArray(kRecords);
    // Input without a single link is a success with an empty array, not a failure.
    QTest::newRow("no links") << QStringList{QStringLiteral("parse")} << QByteArray("nothing here") << QByteArray("[]\n");
    QTest::newRow("empty input") << QStringList{QStringLiteral("parse")} << QByteArray() << QByteArray("[]\n");
}

void TestVeltoSub::results()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const Run run = runTool(args, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, expected);
    QCOMPARE(run.err, QByteArray());
}

void TestVeltoSub::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    // The byte 0xFF never occurs in UTF-8.
    QTest::newRow("not UTF-8 on standard input") << QStringList{QStringLiteral("parse")} << QByteArray("vless://u@h:1#\xFF");
    QTest::newRow("not UTF-8 file") << QStringList{QStringLiteral("config"), m_broken} << QByteArray();
    QTest::newRow("missing file") << QStringList{QStringLiteral("parse"), m_dir.filePath(QStringLiteral("absent"))} << QByteArray();
    QTest::newRow("folder") << QStringList{QStringLiteral("parse"), m_dir.path()} << QByteArray();
    QTest::newRow("unknown command") << QStringList{QStringLiteral("convert")} << QByteArray();
    QTest::newRow("no command") << QStringList{} << QByteArray();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("parse"), QStringLiteral("--fast"), m_links} << QByteArray();
    QTest::newRow("two inputs") << QStringList{QStringLiteral("parse"), m_links, m_links} << QByteArray();
}

void TestVeltoSub::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    const Run run = runTool(args, input);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(run.err.startsWith("velto-sub: "));
    // One line feed in total, and the next check puts it at the end: the message is exactly one
    // complete line.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY(run.err.endsWith('\n'));
}

void TestVeltoSub::configWrapsTheRecords()
{
    const Run run = runTool({QStringLiteral("config"), m_links}, {});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith(R"({"log":{"level":"warn"},"dns":)"));
    QVERIFY(run.out.endsWith("\"final\":\"proxy\"}}\n"));
    // Strips the array's brackets and line feed, which leaves the bare objects joined by a comma.
    // The config has to contain them unchanged, between an earlier entry and the "direct" one.
    QByteArray records(kRecords);
    records.chop(2); // "]\n"
    records.remove(0, 1);
    QVERIFY(run.out.contains("\"outbounds\":[\"0-🇩🇪\",\"1-ss\"]"));
    QVERIFY(run.out.contains("," + records + ",{\"type\":\"direct\",\"tag\":\"direct\"}]"));

    // Asking for help is no usage error: it ends with 0 and writes to standard output.
    const Run help = runTool({QStringLiteral("--help")}, {});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("parse") && help.out.contains("config"));
}

QTEST_GUILESS_MAIN(TestVeltoSub)
#include "test_velto_sub.moc"
