// Inputs as large as the caps allow, read in a helper process (large_input) that this test stops
// when it runs past a deadline or its peak resident memory passes a bound. The fuzz targets cap
// their inputs at 64 KiB and cannot reach these sizes. The bounds are far above what a linear
// reading needs and far below what the quadratic and unbounded readings took (20 s and more for
// one reading, 8 GB for the loader), so a regression fails here instead of stalling the run.
#include "loopback_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velto::test;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizer build runs several times slower and keeps freed memory in quarantine.
constexpr int kScale = kSanitized ? 3 : 1;

// Peak resident size of a running process, in MiB; -1 when it cannot be read.
qint64 peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

struct Outcome {
    bool finished = false;
    QString overrun; // why the helper was stopped, if it was
    int exitCode = -1;
    QByteArray output;
    qint64 peak = 0;
};

// Runs the helper; the test's own event loop keeps serving meanwhile.
Outcome runBounded(const QStringList &arguments, std::chrono::milliseconds deadline, qint64 memoryMiB)
{
    Outcome outcome;
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(LARGE_INPUT), arguments);
    if (!helper.waitForStarted(10000)) {
        outcome.overrun = QStringLiteral("did not start");
        return outcome;
    }
    const qint64 pid = helper.processId();
    QElapsedTimer clock;
    clock.start();
    while (helper.state() != QProcess::NotRunning) {
        outcome.peak = qMax(outcome.peak, peakMiB(pid));
        if (outcome.peak > memoryMiB)
            outcome.overrun = QStringLiteral("peak resident memory passed %1 MiB").arg(memoryMiB);
        else if (clock.elapsed() > deadline.count())
            outcome.overrun = QStringLiteral("still running after %1 s").arg(deadline.count() / 1000.0);
        if (!outcome.overrun.isEmpty()) {
            helper.kill();
            helper.waitForFinished(10000);
            return outcome;
        }
        QTest::qWait(20);
    }
    outcome.finished = helper.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = helper.exitCode();
    outcome.output = helper.readAllStandardOutput();
    return outcome;
}

QByteArray valueOf(const QByteArray &output, const QByteArray &name)
{
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(name + '='))
            return line.mid(name.size() + 1);
    }
    return {};
}

} // namespace

class TestLargeInputs : public QObject {
    Q_OBJECT

private slots:
    // JSON objects of 100,000 keys and more: each reading must stay linear.
    void manyKeys_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("VMess payload, 100,000 keys") << "vmess-keys" << QByteArray("server") << QByteArray("vm.example");
        QTest::newRow("status answer, 110,000 keys") << "status-keys" << QByteArray("state") << QByteArray("active");
        QTest::newRow("status note, an object of 110,000 keys") << "status-nested-keys" << QByteArray("state")
                                                                << QByteArray("active");
        QTest::newRow("update answer, 110,000 keys") << "update-keys" << QByteArray("version") << QByteArray("9.0");
    }
    void manyKeys()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, expected);
        const Outcome outcome = runBounded({mode}, 10s * kScale, 512 * kScale);
        QVERIFY2(outcome.overrun.isEmpty(), qPrintable(outcome.overrun));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(valueOf(outcome.output, name), expected);
    }

    // A body at the 64 MiB cap made of short links: the first 20,000 servers are kept and cached.
    void loaderAtTheBodyCap_data()
    {
        QTest::addColumn<bool>("base64");
        QTest::newRow("plain text") << false;
        QTest::newRow("Base64") << true;
    }
    void loaderAtTheBodyCap()
    {
        QFETCH(bool, base64);
        QByteArray body;
        const qsizetype target = base64 ? (qsizetype(48) << 20) - 64 : (qsizetype(64) << 20) - 64;
        body.reserve(target + 64);
        for (int i = 0; body.size() < target - 64; ++i)
            body += "trojan://pw@s" + QByteArray::number(i) + ".example:443#n" + QByteArray::number(i) + '\n';
        if (base64)
            body = body.toBase64();
        QVERIFY(body.size() <= (qsizetype(64) << 20));

        LoopbackServer server;
        QVERIFY(server.listen());
        server.setRoute(QStringLiteral("/s/abcdefghijk"), Route::text(200, body, "text/plain"));
        body.clear();
        QTemporaryDir store;
        QVERIFY(store.isValid());

        const Outcome outcome = runBounded({QStringLiteral("loader"), server.url(QStringLiteral("/s/abcdefghijk")).toString(),
                                            store.path()},
                                           60s * kScale, 1536 * kScale);
        QVERIFY2(outcome.overrun.isEmpty(), qPrintable(outcome.overrun));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(valueOf(outcome.output, "servers"), QByteArray("20000"));
        QCOMPARE(valueOf(outcome.output, "cached"), QByteArray("20000"));
        QCOMPARE(valueOf(outcome.output, "first"), QByteArray("0-n0"));
        QCOMPARE(valueOf(outcome.output, "last"), QByteArray("19999-n19999"));
        qInfo("helper's peak resident memory: %lld MiB", outcome.peak);
    }
};

QTEST_GUILESS_MAIN(TestLargeInputs)
#include "test_large_inputs.moc"
